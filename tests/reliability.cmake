# Reliability: the fault sweep over every I/O call of the record operations, the simulated power
# cut at every sync point of a scripted session, and bad input through the programs. Short under
# ctest; longer by hand with
#   KV_RELIABILITY_LONG=1 build/tests/reliability_tests
file(GLOB kv_reliability_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/reliability/*_test.cpp)
add_executable(reliability_tests ${kv_reliability_sources}
                                 ${CMAKE_CURRENT_SOURCE_DIR}/listings/listing_reference.cpp)
target_link_libraries(reliability_tests PRIVATE kv_listings kv_form kv_tools kv_test_support GTest::gtest
                                                GTest::gtest_main)
target_compile_definitions(reliability_tests PRIVATE KV_BINARY_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(reliability_tests kvtrack kvtrack-util)
gtest_discover_tests(reliability_tests WORKING_DIRECTORY ${CMAKE_BINARY_DIR} NO_PRETTY_VALUES
  DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
