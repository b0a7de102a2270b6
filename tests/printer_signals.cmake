# SIGTERM, SIGHUP and SIGINT while a listing waits on a printer that does not answer, with the
# real kvtrack in tmux windows: the run ends, the terminal is put back, the printer command ended.
find_program(TMUX_PROGRAM tmux)
if(TMUX_PROGRAM)
  add_test(NAME tmux_printer_signals
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tmux_printer_signals.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(tmux_printer_signals PROPERTIES TIMEOUT 300)
endif()
