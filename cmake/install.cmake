# cmake --install BUILD --prefix P: both programs in P/bin, the album form's help file in
# P/share/kvtrack (kvtrack-util init gives every new catalogue its own copy), the manual pages in
# P/share/man/man1.
include(GNUInstallDirs)
install(TARGETS kvtrack kvtrack-util RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/form/KVTRACK.HLP DESTINATION ${CMAKE_INSTALL_DATADIR}/kvtrack)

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
  install(FILES ${CMAKE_BINARY_DIR}/man/installed/${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
