# cmake --install BUILD --prefix P: both programs in P/bin, the album form's help file in
# P/share/kvtrack (kvtrack-util init gives every new catalogue its own copy), the manual pages in
# P/share/man/man1.
include(GNUInstallDirs)
install(TARGETS kvtrack kvtrack-util RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/form/KVTRACK.HLP DESTINATION ${CMAKE_INSTALL_DATADIR}/kvtrack)
install(FILES ${CMAKE_SOURCE_DIR}/docs/man/kvtrack.1 ${CMAKE_SOURCE_DIR}/docs/man/kvtrack-util.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
