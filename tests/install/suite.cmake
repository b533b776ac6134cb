# make install: the tree that `cmake --install` (what make install runs)
# writes below DESTDIR, and that the installed program, viewer and example
# node work from there.
nodeward_case_file(install.tree ${CMAKE_CURRENT_LIST_DIR}/test_install.py IN_ORDER
                   --cmake ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR})
# The network suite's make install writes the same build/install_manifest.txt
# and reads it back at the end.
set_tests_properties(install.tree PROPERTIES RESOURCE_LOCK install_manifest)
