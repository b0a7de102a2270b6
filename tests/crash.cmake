# The kill loop: a writer built only for the tests, killed with SIGKILL at random moments.
add_executable(kv_crash_writer ${CMAKE_CURRENT_SOURCE_DIR}/crash/crash_writer.cpp)
target_link_libraries(kv_crash_writer PRIVATE kv_data)
add_executable(crash_loop_tests ${CMAKE_CURRENT_SOURCE_DIR}/crash/crash_loop_test.cpp)
target_link_libraries(crash_loop_tests PRIVATE kv_data kv_form kv_tools GTest::gtest GTest::gtest_main)
target_compile_definitions(crash_loop_tests PRIVATE KV_BINARY_DIR="${CMAKE_BINARY_DIR}"
                                                    KV_WRITER="$<TARGET_FILE:kv_crash_writer>")
add_dependencies(crash_loop_tests kv_crash_writer kvtrack kvtrack-util)
gtest_discover_tests(crash_loop_tests WORKING_DIRECTORY ${CMAKE_BINARY_DIR} NO_PRETTY_VALUES
  DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
