# The layers include only downward: a script over the sources, which needs no build.
add_test(NAME include_graph
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/architecture/include_graph_test.sh
                 ${CMAKE_SOURCE_DIR})
