# make demo: the whole cycle on a copy of the example node runs through, shows
# what each step did, and leaves nothing behind.
add_test(NAME demo.cycle
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_demo.py ${CMAKE_BINARY_DIR})
