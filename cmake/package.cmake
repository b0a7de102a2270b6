# cpack -G DEB (run in the build directory): a Debian package of what install.cmake installs,
# under /usr. Library dependencies are worked out by dpkg-shlibdeps from the built binaries, so a
# kvtrack-util built with libhpdf depends on it and one built without does not.
set(CPACK_PACKAGE_NAME kivotrack)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "KIVOTRACK")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "catalogue of record albums and tapes, in a text-mode form")
set(CPACK_PACKAGE_DESCRIPTION
    "KIVOTRACK keeps a catalogue of the record albums and tapes ordered from a record club, so\n"
    "that a lost or damaged one can be found by its tape number and reordered: an 80 x 25\n"
    "colour form for a Linux terminal, a keyed album file, and printed listings for a\n"
    "dot-matrix printer. kvtrack-util makes, imports, exports, checks and repairs catalogues\n"
    "and previews a printed listing as PDF or text.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "KIVOTRACK developers <kivotrack@example.org>")
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
if(KV_HAVE_HPDF)
  # The PDF preview's font, and the printing and viewing around it.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")
endif()
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cups-client, poppler-utils")
include(CPack)
