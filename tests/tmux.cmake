# The terminal backend's suites that need more than GoogleTest:
# - the platform tests feed the console's output through libvterm, a real terminal emulator;
# - the end-to-end test runs the real kvtrack, and a small key echo program, in tmux windows.

find_package(PkgConfig REQUIRED)
pkg_check_modules(VTERM REQUIRED IMPORTED_TARGET vterm)
target_link_libraries(platform_tests PRIVATE PkgConfig::VTERM)

# Prints the key codes it reads through the terminal console: lets the script check that the keys
# tmux sends arrive as the forms layer's codes.
add_executable(kvtrack_key_echo ${CMAKE_CURRENT_SOURCE_DIR}/tmux_key_echo.cpp)
target_link_libraries(kvtrack_key_echo PRIVATE kv_platform)
set_target_properties(kvtrack_key_echo PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# The programs the script runs: `cmake --build BUILD --target tmux_end_to_end_programs`.
add_custom_target(tmux_end_to_end_programs DEPENDS kvtrack kvtrack-util kvtrack_key_echo)

find_program(TMUX_PROGRAM tmux)
if(TMUX_PROGRAM)
  add_test(NAME tmux_end_to_end
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tmux_end_to_end.sh ${CMAKE_BINARY_DIR})
  # The script drives the windows one after another on a tmux server of its own; it waits for
  # screens to appear, so it gets a generous time limit instead of any fixed pace, and runs beside
  # the other tests.
  set_tests_properties(tmux_end_to_end PROPERTIES TIMEOUT 300)
else()
  message(STATUS "tmux not found: the end-to-end terminal test is not run")
endif()
