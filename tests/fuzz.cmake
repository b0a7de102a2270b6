# Fuzz targets over the program's inputs: the data and key files, the help file, the headless key
# script, the CSV import and the terminal key decoder, each linked with the library it tests.
# Under ctest, with every compiler, a plain runner feeds each one: `fuzz_files_runner` a fixed set
# of random mutations of catalogues it makes (it also writes them as a seed corpus:
# build/tests/fuzz_files_runner --write-corpus DIR), the others their corpus in
# tests/fuzz/corpus/<name> and 20,000 random mutations of it.
# With clang, -DKV_LIBFUZZER=ON (the fuzz preset) compiles the whole tree with coverage
# instrumentation and ASan + UBSan (see CMakeLists.txt) and also builds `fuzz_<name>` for
# libFuzzer:  build-fuzz/fuzz_<name> -max_total_time=60 tests/fuzz/corpus/<name>

add_executable(fuzz_files_runner ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/file_fuzz_target.cpp
                                 ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/fuzz_runner.cpp)
target_link_libraries(fuzz_files_runner PRIVATE kv_data kv_test_support)
add_test(NAME FuzzFiles.MutatedCatalogues COMMAND fuzz_files_runner 3000)
set_tests_properties(FuzzFiles.MutatedCatalogues PROPERTIES TIMEOUT 600)

set(kv_fuzz_files_libraries kv_data kv_test_support)
set(kv_fuzz_help_file_libraries kv_screens)
set(kv_fuzz_key_script_libraries kv_platform)
set(kv_fuzz_key_decoder_libraries kv_platform)
set(kv_fuzz_csv_libraries kv_tools)
foreach(name help_file key_script key_decoder csv)
  set(target_source ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${name}_fuzz_target.cpp)
  add_executable(fuzz_${name}_runner ${target_source}
                                     ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus_runner.cpp)
  target_link_libraries(fuzz_${name}_runner PRIVATE ${kv_fuzz_${name}_libraries})
  if(name STREQUAL "csv")
    kv_beside_tool_modules(fuzz_${name}_runner)
  endif()
  add_test(NAME Fuzz_${name}.CorpusAndMutations
           COMMAND fuzz_${name}_runner ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${name} 20000)
  set_tests_properties(Fuzz_${name}.CorpusAndMutations PROPERTIES TIMEOUT 600)
endforeach()

if(KV_LIBFUZZER)
  foreach(name files help_file key_script key_decoder csv)
    set(target_source ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${name}_fuzz_target.cpp)
    if(name STREQUAL "files")
      set(target_source ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/file_fuzz_target.cpp)
    endif()
    add_executable(fuzz_${name} ${target_source})
    target_link_libraries(fuzz_${name} PRIVATE ${kv_fuzz_${name}_libraries})
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    if(name STREQUAL "csv")
      kv_beside_tool_modules(fuzz_${name})
    endif()
    set_target_properties(fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  endforeach()
endif()
