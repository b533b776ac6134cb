# The test suites. Every suite is registered with CTest; a suite whose tool is
# missing is registered as a test that names the Debian package it needs and
# reports itself skipped (or fails, under CI, where every suite must run).

find_package(GTest REQUIRED)
include(GoogleTest)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

add_executable(nodeward_tests ${test_sources})
target_link_libraries(nodeward_tests PRIVATE nodeward_core GTest::gtest_main)
gtest_discover_tests(nodeward_tests DISCOVERY_TIMEOUT 60)

set(missing_suite_script ${CMAKE_SOURCE_DIR}/scripts/missing-suite)

# nodeward_missing_suite(NAME suite PACKAGE pkg)
function(nodeward_missing_suite name package)
  add_test(NAME ${name} COMMAND ${missing_suite_script} ${name} ${package})
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
endfunction()

# nodeward_case_file(NAME RUNNER CASES [ARGUMENT...]): one file of cases as
# one CTest test, run by RUNNER with the ARGUMENTs before the file. The file
# reports each case passed, failed or skipped; it is skipped itself when no
# case of it can run here (tests/lib/caserunner.py).
set(cli_runner ${CMAKE_SOURCE_DIR}/tests/cli/run.py)
function(nodeward_case_file name runner cases)
  add_test(NAME ${name} COMMAND ${Python3_EXECUTABLE} ${runner} ${ARGN} ${cases})
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
endfunction()

# Black-box tests of the built program: one CTest test per file of cases.
file(GLOB cli_cases CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/cli/test_*.py)
foreach(case ${cli_cases})
  get_filename_component(stem ${case} NAME_WE)
  nodeward_case_file(cli.${stem} ${cli_runner} ${case} --program $<TARGET_FILE:nodeward>)
endforeach()

# Optional suites added by their own files.
file(GLOB suite_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*/suite.cmake)
foreach(suite ${suite_files})
  include(${suite})
endforeach()

# The fuzz targets' corpora, replayed.
include(${CMAKE_SOURCE_DIR}/fuzz/replay.cmake)
