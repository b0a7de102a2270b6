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

# Fuzz targets over the program's other inputs, each with its corpus in tests/fuzz/corpus/<name>:
# under ctest a plain runner feeds it the corpus and 20,000 random mutations of it; with
# -DKV_LIBFUZZER=ON `fuzz_<name>` is also built for libFuzzer, the code under test compiled with
# coverage instrumentation:  build/fuzz_<name> -max_total_time=60 tests/fuzz/corpus/<name>
set(kv_fuzz_platform ${CMAKE_SOURCE_DIR}/platform/cp437.cpp)
set(kv_fuzz_help_file_sources ${CMAKE_SOURCE_DIR}/screens/help_file.cpp ${kv_fuzz_platform})
set(kv_fuzz_key_script_sources ${CMAKE_SOURCE_DIR}/platform/key_script.cpp ${kv_fuzz_platform})
set(kv_fuzz_key_decoder_sources ${CMAKE_SOURCE_DIR}/platform/key_decoder.cpp ${kv_fuzz_platform})
set(kv_fuzz_csv_sources ${CMAKE_SOURCE_DIR}/tools/csv.cpp ${CMAKE_SOURCE_DIR}/tools/album_csv.cpp
                        ${kv_fuzz_platform})
foreach(name help_file key_script key_decoder csv)
  set(target_source ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${name}_fuzz_target.cpp)
  add_executable(fuzz_${name}_runner ${target_source} ${kv_fuzz_${name}_sources}
                                     ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus_runner.cpp)
  target_include_directories(fuzz_${name}_runner PRIVATE ${CMAKE_SOURCE_DIR})
  add_test(NAME Fuzz_${name}.CorpusAndMutations
           COMMAND fuzz_${name}_runner ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${name} 20000)
  set_tests_properties(Fuzz_${name}.CorpusAndMutations PROPERTIES TIMEOUT 600)
  if(KV_LIBFUZZER)
    add_executable(fuzz_${name} ${target_source} ${kv_fuzz_${name}_sources})
    target_include_directories(fuzz_${name} PRIVATE ${CMAKE_SOURCE_DIR})
    # clang warns of a modifier constant of the key decoder that gcc lets pass; a warning is no
    # finding of the fuzzer, so it does not stop the build.
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined
                                                -Wno-error=unused-const-variable)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    set_target_properties(fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  endif()
endforeach()
