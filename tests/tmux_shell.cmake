# The real kvtrack in an interactive shell in tmux: job control (Ctrl-Z, kill -TSTP, fg) and the
# lines a fatal stop leaves on the shell's screen. Needs tmux and bash.
find_program(TMUX_PROGRAM tmux)
find_program(BASH_PROGRAM bash)
if(TMUX_PROGRAM AND BASH_PROGRAM)
  add_test(NAME tmux_shell COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tmux_shell.sh ${CMAKE_BINARY_DIR})
  # Screens are waited for rather than paced, so it runs beside the other tests.
  set_tests_properties(tmux_shell PROPERTIES TIMEOUT 300)
else()
  message(STATUS "tmux or bash not found: the shell end-to-end test is not run")
endif()
