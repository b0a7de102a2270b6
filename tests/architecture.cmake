# The layers include and link only downward: a script over the sources and over what the targets
# of this build link (layer_links.txt, written when the build is configured), which needs no
# build.
add_test(NAME include_graph
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/architecture/include_graph_test.sh
                 ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/layer_links.txt)
# The same script given a tool that links the album form, which it may not see: it names it.
add_test(NAME include_graph_names_a_sideways_link
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/architecture/include_graph_test.sh
                 ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/architecture/sideways_links.txt)
set_tests_properties(include_graph_names_a_sideways_link PROPERTIES
  PASS_REGULAR_EXPRESSION "tools/: kv_tools links kv_form \\(form/\\), which is not below it")
