# The fuzz target over data and key files. With every compiler a plain runner feeds it a fixed
# set of random mutations under ctest. With clang, -DKV_LIBFUZZER=ON also builds `fuzz_files`
# for libFuzzer, the data layer compiled with coverage instrumentation:
#   build/fuzz_files -max_total_time=25 build/fuzz_corpus
# (the runner writes the seed corpus with: build/tests/fuzz_files_runner --write-corpus DIR).
option(KV_LIBFUZZER "Build the libFuzzer target (clang only)" OFF)

set(KV_FUZZ_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/file_fuzz_target.cpp)
add_executable(fuzz_files_runner ${KV_FUZZ_SOURCES} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/fuzz_runner.cpp)
target_link_libraries(fuzz_files_runner PRIVATE kv_data)
add_test(NAME FuzzFiles.MutatedCatalogues COMMAND fuzz_files_runner 3000)
set_tests_properties(FuzzFiles.MutatedCatalogues PROPERTIES TIMEOUT 600)

if(KV_LIBFUZZER)
  file(GLOB kv_fuzz_data_sources ${CMAKE_SOURCE_DIR}/data/*.cpp)
  add_executable(fuzz_files ${KV_FUZZ_SOURCES} ${kv_fuzz_data_sources}
                            ${CMAKE_SOURCE_DIR}/platform/file_io.cpp)
  target_include_directories(fuzz_files PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(fuzz_files PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(fuzz_files PRIVATE -fsanitize=fuzzer,address,undefined)
  set_target_properties(fuzz_files PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endif()
