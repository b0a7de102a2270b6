# cpack -G DEB (run in the build directory): a Debian package of what install.cmake installs,
# under /usr, the programs stripped; lintian finds nothing to say about it (CI checks). Library
# dependencies are worked out by dpkg-shlibdeps from the built binaries and modules, so a package
# with the PDF module depends on cairo and one built without does not (and so for the barcode
# module and libzint).
set(CPACK_PACKAGE_NAME kivotrack)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "KIVOTRACK")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "catalogue of record albums and tapes, in a text-mode form")
set(CPACK_PACKAGE_DESCRIPTION
    "KIVOTRACK keeps a catalogue of the record albums and tapes ordered from a\n"
    "record club, so that a lost or damaged one can be found by its tape number\n"
    "and reordered: an 80 x 25 colour form for a Linux terminal, a keyed album\n"
    "file, and printed listings for a dot-matrix printer. kvtrack-util makes,\n"
    "imports, exports, checks and repairs catalogues, previews a printed\n"
    "listing as PDF or text, and prints tape labels with a barcode.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "KIVOTRACK maintainers <kivotrack@example.org>")
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The dictionary of the Japanese reading is data, which dpkg-shlibdeps cannot see.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "mecab-ipadic-utf8")
set(CPACK_STRIP_FILES ON)
if(KV_HAVE_PDF)
  # The PDF preview's and the labels' fonts, and the printing and viewing around it.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")
endif()
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cups-client, poppler-utils")
include(CPack)
