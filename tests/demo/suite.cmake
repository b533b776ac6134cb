# make demo: the whole cycle on a copy of the example node runs through, shows
# what each step did, and leaves nothing behind.
nodeward_case_file(demo.cycle ${CMAKE_CURRENT_LIST_DIR}/test_demo.py --build ${CMAKE_BINARY_DIR})
