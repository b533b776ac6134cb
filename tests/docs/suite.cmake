# The SysOp's documentation: the manual pages render without warnings and
# document every message; the example node is consistent.
set(docs_check ${CMAKE_SOURCE_DIR}/tests/docs/check_docs.py)

find_program(MAN_PROGRAM man)
if(MAN_PROGRAM)
  add_test(NAME docs.manpages COMMAND ${Python3_EXECUTABLE} ${docs_check} manpages)
else()
  nodeward_missing_suite(docs.manpages man-db)
endif()

add_test(NAME docs.example COMMAND ${Python3_EXECUTABLE} ${docs_check} example)
