# kvtrack-util labels: a label drawn in-process through the PDF and barcode modules (the bars, the
# quiet zones, the names fitted to the label), and the tool itself on a catalogue made with
# kvtrack-util: its sheets rendered with pdftoppm and read back with zbarimg and pdftotext, the
# codes read fed to find -, and the refusals. Without the modules (cairo, libzint) or the tools
# (poppler-utils, zbar-tools) the tests are skipped, each with its reason.
file(GLOB labels_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/labels/*_test.cpp)
add_executable(labels_tests ${labels_test_sources})
target_link_libraries(labels_tests PRIVATE kv_tools kv_test_support GTest::gtest GTest::gtest_main)
target_compile_definitions(labels_tests PRIVATE
  KV_BINARY_DIR="${CMAKE_BINARY_DIR}" KV_HAVE_LABELS=$<BOOL:${KV_HAVE_LABELS}>)
add_dependencies(labels_tests kvtrack-util)
kv_beside_tool_modules(labels_tests)
gtest_discover_tests(labels_tests WORKING_DIRECTORY ${CMAKE_BINARY_DIR} NO_PRETTY_VALUES
  DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600 LABELS labels)
if(NOT KV_HAVE_LABELS)
  message(STATUS "kvtrack-util without labels: the label tests will be skipped")
endif()
# The PDF and barcode modules beside the test program, for the labels drawn in-process.
foreach(module kvtrack-pdf kvtrack-barcode)
  if(TARGET ${module})
    add_dependencies(labels_tests ${module})
    add_custom_command(TARGET labels_tests POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${module}>
              $<TARGET_FILE_DIR:labels_tests>)
  endif()
endforeach()
