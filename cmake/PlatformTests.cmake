# A cross build's unit tests of the platform services, to be run on the target
# system (the Windows build under Wine). GoogleTest is built from its sources
# for the target.
set(NODEWARD_GTEST_SOURCE /usr/src/googletest/googletest CACHE PATH "GoogleTest sources")
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(${NODEWARD_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

add_executable(nodeward_platform_tests ${platform_test_sources})
target_link_libraries(nodeward_platform_tests PRIVATE nodeward_core gtest_main)

# A process that holds a lock on a file through a read-only handle, for the
# CLI cases under Wine (beside the program, as hold_lock.exe).
add_executable(hold_lock ${CMAKE_SOURCE_DIR}/tests/windows/hold_lock.cc)
