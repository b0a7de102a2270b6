# The listing preview of kvtrack-util: its page layout tested in-process on streams that
# AlbumListing prints, and the tool itself on a listing printed by the program. The PDF tests need
# a kvtrack-util built with its PDF module (cairo) and poppler-utils; without them they are
# skipped.
file(GLOB preview_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/preview/*_test.cpp)
add_executable(preview_tests ${preview_test_sources}
               ${CMAKE_CURRENT_SOURCE_DIR}/listings/listing_reference.cpp)
target_link_libraries(preview_tests PRIVATE kv_tools kv_listings GTest::gtest GTest::gtest_main)
target_compile_definitions(preview_tests PRIVATE
  KV_BINARY_DIR="${CMAKE_BINARY_DIR}" KV_HAVE_PDF=$<BOOL:${KV_HAVE_PDF}>)
add_dependencies(preview_tests kvtrack kvtrack-util)
kv_beside_tool_modules(preview_tests)
gtest_discover_tests(preview_tests WORKING_DIRECTORY ${CMAKE_BINARY_DIR} NO_PRETTY_VALUES
  DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600 LABELS preview)
if(NOT KV_HAVE_PDF)
  message(STATUS "kvtrack-util without cairo: the PDF preview tests will be skipped")
endif()
# The PDF module beside the test program, for the tests that draw through it in-process.
if(TARGET kvtrack-pdf)
  add_dependencies(preview_tests kvtrack-pdf)
  add_custom_command(TARGET preview_tests POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:kvtrack-pdf>
            $<TARGET_FILE_DIR:preview_tests>)
endif()
