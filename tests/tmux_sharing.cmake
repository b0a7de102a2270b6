# The real kvtrack open on its form in tmux while kvtrack-util reads and writes beside it.
find_program(TMUX_PROGRAM tmux)
if(TMUX_PROGRAM)
  add_test(NAME tmux_sharing COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tmux_sharing.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(tmux_sharing PROPERTIES TIMEOUT 300)
else()
  message(STATUS "tmux not found: the sharing end-to-end test is not run")
endif()
