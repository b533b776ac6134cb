# make install: the tree that `cmake --install` (what make install runs)
# writes below DESTDIR, and that the installed program, viewer and example
# node work from there.
nodeward_case_file(install.tree ${CMAKE_CURRENT_LIST_DIR}/test_install.py IN_ORDER
                   --cmake ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR})
