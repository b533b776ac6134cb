# libFuzzer targets, fuzz_NAME for each fuzz/NAME_fuzz.cc, built against the
# instrumented core library (NODEWARD_FUZZ, clang only).
include(${CMAKE_SOURCE_DIR}/fuzz/names.cmake)
foreach(name ${fuzz_target_names})
  add_executable(fuzz_${name} ${CMAKE_SOURCE_DIR}/fuzz/${name}_fuzz.cc)
  target_include_directories(fuzz_${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(fuzz_${name} PRIVATE nodeward_core)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
endforeach()
