# The fuzz corpora as regression tests: every target of fuzz/ also builds with
# the normal compiler and replay_main.cc as fuzz_NAME_replay, and the test
# fuzz.NAME feeds it every file of fuzz/corpus/NAME once. A reproducer saved
# there is so replayed by every test run, under the sanitizers in theirs.
file(GLOB replay_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*_fuzz.cc)
foreach(source ${replay_sources})
  get_filename_component(stem ${source} NAME_WE)
  string(REGEX REPLACE "_fuzz$" "" name ${stem})
  add_executable(fuzz_${name}_replay ${source} ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cc)
  target_include_directories(fuzz_${name}_replay PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(fuzz_${name}_replay PRIVATE nodeward_core)
  add_test(NAME fuzz.${name}
    COMMAND fuzz_${name}_replay ${CMAKE_SOURCE_DIR}/fuzz/corpus/${name})
endforeach()
