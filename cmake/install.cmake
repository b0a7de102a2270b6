# cmake --install BUILD --prefix P [--strip]: both programs in P/bin, kvtrack-util's modules of
# Latin spelling (ICU), Japanese reading (MeCab), PDF (cairo) and barcodes (libzint) in
# P/lib/<multiarch>/kivotrack,
# the album form's help file in P/share/kvtrack (kvtrack-util init gives every new catalogue its
# own copy), the manual pages in P/share/man/man1 and the copyright file and changelog in
# P/share/doc/kivotrack, the pages and the changelog compressed as Debian keeps them (gzip -9n: no
# name, no time stamp, so the same bytes in every build).
include(GNUInstallDirs)
install(TARGETS kvtrack kvtrack-util RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS kvtrack-latin kvtrack-japanese
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/kivotrack)
if(TARGET kvtrack-pdf)  # the PDF preview's module (cairo), beside the others
  install(TARGETS kvtrack-pdf LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/kivotrack)
endif()
if(TARGET kvtrack-barcode)  # the labels' barcodes (libzint)
  install(TARGETS kvtrack-barcode LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/kivotrack)
endif()
install(FILES ${CMAKE_SOURCE_DIR}/data/KVTRACK.HLP DESTINATION ${CMAKE_INSTALL_DATADIR}/kvtrack)

find_program(KV_GZIP gzip)
install(FILES ${CMAKE_SOURCE_DIR}/cmake/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(KV_GZIP)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/doc)
  execute_process(COMMAND ${KV_GZIP} -9n -c ${CMAKE_SOURCE_DIR}/cmake/debian/changelog
                  OUTPUT_FILE ${CMAKE_BINARY_DIR}/doc/changelog.gz)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${CMAKE_SOURCE_DIR}/cmake/debian/changelog)
  install(FILES ${CMAKE_BINARY_DIR}/doc/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
else()
  install(FILES ${CMAKE_SOURCE_DIR}/cmake/debian/changelog DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

# The manual pages name the version and the installed help file: docs/man/*.1.in are configured
# into BUILD/man for the prefix configured (to read them there), and again as they are installed,
# for the prefix they are installed under (cmake --install --prefix, cpack's /usr).
set(KV_MAN_PAGES kvtrack.1 kvtrack-util.1)
set(KV_MAN_SCRIPT ${CMAKE_SOURCE_DIR}/cmake/man_page.cmake)
foreach(page ${KV_MAN_PAGES})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_SOURCE_DIR}/docs/man/${page}.in
            -DOUT=${CMAKE_BINARY_DIR}/man/${page} -DVERSION=${PROJECT_VERSION}
            -DDATADIR=${CMAKE_INSTALL_FULL_DATADIR} -P ${KV_MAN_SCRIPT})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${CMAKE_SOURCE_DIR}/docs/man/${page}.in ${KV_MAN_SCRIPT})
  install(CODE "
    set(datadir \"${CMAKE_INSTALL_DATADIR}\")
    if(NOT IS_ABSOLUTE \"\${datadir}\")
      set(datadir \"\${CMAKE_INSTALL_PREFIX}/\${datadir}\")
    endif()
    execute_process(COMMAND \"${CMAKE_COMMAND}\"
                    \"-DIN=${CMAKE_SOURCE_DIR}/docs/man/${page}.in\"
                    \"-DOUT=${CMAKE_BINARY_DIR}/man/installed/${page}\"
                    -DVERSION=${PROJECT_VERSION} \"-DDATADIR=\${datadir}\"
                    -P \"${KV_MAN_SCRIPT}\")")
  set(installed ${CMAKE_BINARY_DIR}/man/installed/${page})
  if(KV_GZIP)
    install(CODE "execute_process(COMMAND \"${KV_GZIP}\" -9nf \"${installed}\")")
    set(installed ${installed}.gz)
  endif()
  install(FILES ${installed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
