# Fault tests: full disks, read-only file systems, killed runs, unwritable
# places, many runs at once and malformed input, each file of cases one CTest
# test run like the CLI cases; and the program once under Valgrind's memcheck.

file(GLOB fault_cases CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/faults/test_*.py)
foreach(case ${fault_cases})
  get_filename_component(stem ${case} NAME_WE)
  string(REGEX REPLACE "^test_" "" name ${stem})
  nodeward_case_file(faults.${name} ${case} --program $<TARGET_FILE:nodeward>)
endforeach()

# Valgrind cannot run a program built with the sanitizers.
find_program(NODEWARD_VALGRIND valgrind)
if(NODEWARD_SANITIZE)
  # The sanitizer build is checked by the sanitizers themselves.
elseif(NODEWARD_VALGRIND)
  # Valgrind puts its allocator in place of the shared C library's, which
  # the program's C++ library, linked in, calls too.
  nodeward_case_file(faults.memcheck ${CMAKE_CURRENT_LIST_DIR}/memcheck.py --program $<TARGET_FILE:nodeward>)
else()
  nodeward_missing_suite(faults.memcheck valgrind)
endif()
