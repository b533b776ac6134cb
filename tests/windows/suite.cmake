# The Windows build under Wine: the program is cross-built with MinGW-w64 into
# this build tree, one Wine prefix is prepared for all cases, and every file of
# CLI cases runs again against nodeward.exe as win.<name>.

if(NODEWARD_SANITIZE)
  return()  # the sanitizers instrument the native build only
endif()

find_program(NODEWARD_MINGW_CXX x86_64-w64-mingw32-g++-posix)
find_program(NODEWARD_WINE NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(NODEWARD_WINE NAMES wine64 wine)
if(NOT NODEWARD_MINGW_CXX)
  nodeward_missing_suite(win.cli g++-mingw-w64-x86-64-posix)
  return()
endif()
if(NOT NODEWARD_WINE)
  nodeward_missing_suite(win.cli wine64)
  return()
endif()

include(ExternalProject)
set(win_build ${CMAKE_BINARY_DIR}/win)
ExternalProject_Add(nodeward_win
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${win_build}
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/mingw-w64.cmake
             -DCMAKE_BUILD_TYPE=Release -DNODEWARD_PLATFORM_TESTS=ON
             -DNODEWARD_WERROR=${NODEWARD_WERROR}
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${win_build}/nodeward.exe ${win_build}/nodeward_platform_tests.exe
                   ${win_build}/hold_lock.exe)

set(wine_prefix ${CMAKE_BINARY_DIR}/wineprefix)
set(wine_env WINEPREFIX=${wine_prefix} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=)
add_test(NAME win.prefix
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/lib/wineprefix.py ${NODEWARD_WINE} ${wine_prefix})
set_tests_properties(win.prefix PROPERTIES FIXTURES_SETUP wine_prefix TIMEOUT 300)

nodeward_case_file(win.platform ${CMAKE_CURRENT_LIST_DIR}/test_platform.py IN_ORDER
                   --program ${win_build}/nodeward_platform_tests.exe --wine ${NODEWARD_WINE})
set_tests_properties(win.platform PROPERTIES FIXTURES_REQUIRED wine_prefix ENVIRONMENT "${wine_env}")

# A run under Wine takes a while to start: twice the processes.
math(EXPR win_jobs "2 * ${NODEWARD_PYTEST_JOBS}")
foreach(case ${cli_cases})
  get_filename_component(stem ${case} NAME_WE)
  nodeward_case_file(win.${stem} ${case} JOBS ${win_jobs}
                     --program ${win_build}/nodeward.exe --wine ${NODEWARD_WINE})
  set_tests_properties(win.${stem} PROPERTIES FIXTURES_REQUIRED wine_prefix ENVIRONMENT "${wine_env}")
endforeach()
