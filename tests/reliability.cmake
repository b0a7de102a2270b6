# Reliability: the fault sweep over every I/O call of the record operations and the simulated
# power cut at every sync point of a scripted session. Short under ctest; longer by hand with
#   KV_RELIABILITY_LONG=1 build/tests/reliability_tests
file(GLOB kv_reliability_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/reliability/*_test.cpp)
add_executable(reliability_tests ${kv_reliability_sources})
target_link_libraries(reliability_tests PRIVATE kv_data GTest::gtest GTest::gtest_main)
gtest_discover_tests(reliability_tests WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
