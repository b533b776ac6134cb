# make install: the tree that `cmake --install` (what make install runs)
# writes below DESTDIR, and that the installed program, viewer and example
# node work from there.
add_test(NAME install.tree
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_install.py
          --cmake ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR})
