# The fuzz corpora as regression tests: every target of fuzz/ also builds with
# the normal compiler and replay_main.cc as fuzz_NAME_replay, and the test
# fuzz.NAME feeds it every file of fuzz/corpus/NAME once. A reproducer saved
# there is so replayed by every test run, under the sanitizers in theirs.
include(${CMAKE_SOURCE_DIR}/fuzz/names.cmake)
foreach(name ${fuzz_target_names})
  add_executable(fuzz_${name}_replay ${CMAKE_SOURCE_DIR}/fuzz/${name}_fuzz.cc
                                     ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cc)
  target_include_directories(fuzz_${name}_replay PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(fuzz_${name}_replay PRIVATE nodeward_core)
  add_test(NAME fuzz.${name}
    COMMAND fuzz_${name}_replay ${CMAKE_SOURCE_DIR}/fuzz/corpus/${name})
endforeach()
