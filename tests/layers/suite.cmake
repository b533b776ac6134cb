# The includes of src/ point one way, from driver down to platform; the check
# itself is shown to fail on planted upward includes.
add_test(NAME layers.check
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/layers/check_layers.py ${CMAKE_SOURCE_DIR})
nodeward_case_file(layers.check_fails_on_upward_includes
                   ${CMAKE_SOURCE_DIR}/tests/layers/test_check_layers.py IN_ORDER)
# Every source file of src/ is named in the build's source lists.
add_test(NAME layers.sources_listed
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/layers/check_sources.py ${CMAKE_SOURCE_DIR})
