# The sources follow .clang-format.
find_program(NODEWARD_CLANG_FORMAT clang-format)
if(NODEWARD_CLANG_FORMAT)
  add_test(NAME format.check
    COMMAND sh -c "git ls-files '*.cc' '*.h' | xargs -r ${NODEWARD_CLANG_FORMAT} --dry-run --Werror"
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
else()
  nodeward_missing_suite(format.check clang-format)
endif()
