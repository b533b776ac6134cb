# The SysOp's documentation: the manual pages render without warnings and
# document every message; the example node is consistent; the guides link
# to files that are there and name the examples that are shipped.
find_program(MAN_PROGRAM man)
if(MAN_PROGRAM)
  nodeward_case_file(docs.manpages ${CMAKE_CURRENT_LIST_DIR}/test_manpages.py)
else()
  nodeward_missing_suite(docs.manpages man-db)
endif()

nodeward_case_file(docs.example ${CMAKE_CURRENT_LIST_DIR}/test_example.py IN_ORDER)
nodeward_case_file(docs.guides ${CMAKE_CURRENT_LIST_DIR}/test_guides.py)
