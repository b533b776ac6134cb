# The test suites. Every suite is registered with CTest; a suite whose tool is
# missing is registered as a test that names the Debian package it needs and
# reports itself skipped (or fails, under CI, where every suite must run).

find_package(GTest REQUIRED)
include(GoogleTest)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

add_executable(nodeward_tests ${test_sources})
target_link_libraries(nodeward_tests PRIVATE nodeward_core GTest::gtest_main)
# The unit tests that read a file of the source tree (the example node's).
target_compile_definitions(nodeward_tests PRIVATE NODEWARD_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
gtest_discover_tests(nodeward_tests DISCOVERY_TIMEOUT 60)

set(missing_suite_script ${CMAKE_SOURCE_DIR}/scripts/missing-suite)

# nodeward_missing_suite(NAME suite PACKAGE pkg)
function(nodeward_missing_suite name package)
  add_test(NAME ${name} COMMAND ${missing_suite_script} ${name} ${package})
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
endfunction()

# The Python suites run on pytest, side by side in NODEWARD_PYTEST_JOBS
# processes (pytest-xdist): a failure case of the program waits out its error
# signal. They need Debian's python3-pytest and python3-pytest-xdist; python3
# on PATH may be an interpreter of its own that does not see Debian's
# packages, so the first of these that imports both runs them.
set(NODEWARD_PYTEST_JOBS 4 CACHE STRING "Processes that run the cases of one file of cases")
set(NODEWARD_PYTHON "")
foreach(candidate ${Python3_EXECUTABLE} /usr/bin/python3)
  execute_process(COMMAND ${candidate} -c "import pytest, xdist" RESULT_VARIABLE status
                  OUTPUT_QUIET ERROR_QUIET)
  if(status EQUAL 0)
    set(NODEWARD_PYTHON ${candidate})
    break()
  endif()
endforeach()
if(NOT NODEWARD_PYTHON)
  message(WARNING "No Python here imports pytest and xdist (the Debian packages python3-pytest "
                  "and python3-pytest-xdist): the Python suites report themselves not run")
endif()

# nodeward_case_file(NAME CASES [IN_ORDER] [JOBS N] [ARGUMENT...]): one file of
# cases as one CTest test, run by pytest with the ARGUMENTs
# (tests/conftest.py), its cases side by side in N processes
# (NODEWARD_PYTEST_JOBS by default). IN_ORDER runs them one after the other
# in one process, for cases that build on the ones before. The file reports
# each case passed, failed or skipped, and is skipped itself when no case of
# it can run here.
function(nodeward_case_file name cases)
  cmake_parse_arguments(PARSE_ARGV 2 file "IN_ORDER" "JOBS" "")
  if(NOT NODEWARD_PYTHON)
    nodeward_missing_suite(${name} python3-pytest-xdist)
    return()
  endif()
  if(file_IN_ORDER)
    set(side_by_side -p no:xdist)
  elseif(file_JOBS)
    set(side_by_side -n ${file_JOBS})
  else()
    set(side_by_side -n ${NODEWARD_PYTEST_JOBS})
  endif()
  add_test(NAME ${name}
    COMMAND ${NODEWARD_PYTHON} -m pytest -c ${CMAKE_SOURCE_DIR}/pytest.ini
            --rootdir ${CMAKE_SOURCE_DIR} -v ${side_by_side} ${cases} ${file_UNPARSED_ARGUMENTS})
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
endfunction()

# Black-box tests of the built program: one CTest test per file of cases.
file(GLOB cli_cases CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/cli/test_*.py)
foreach(case ${cli_cases})
  get_filename_component(stem ${case} NAME_WE)
  nodeward_case_file(cli.${stem} ${case} --program $<TARGET_FILE:nodeward>)
endforeach()

# Optional suites added by their own files.
file(GLOB suite_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*/suite.cmake)
foreach(suite ${suite_files})
  include(${suite})
endforeach()

# The fuzz targets' corpora, replayed.
include(${CMAKE_SOURCE_DIR}/fuzz/replay.cmake)
