# Interoperability with a real tosser: messages that the writer stores are
# exported by crashmail, and netmail that crashmail tosses is read back.

add_executable(nodeward_netmail_probe ${CMAKE_SOURCE_DIR}/tests/interop/netmail_probe.cc)
target_link_libraries(nodeward_netmail_probe PRIVATE nodeward_core)

find_program(NODEWARD_CRASHMAIL crashmail)
find_program(NODEWARD_CRASHWRITE crashwrite)

file(GLOB interop_cases CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/interop/test_*.py)
foreach(case ${interop_cases})
  get_filename_component(stem ${case} NAME_WE)
  string(REGEX REPLACE "^test_" "" name ${stem})
  if(NODEWARD_CRASHMAIL AND NODEWARD_CRASHWRITE)
    nodeward_case_file(interop.${name} ${case}
      --probe $<TARGET_FILE:nodeward_netmail_probe>
      --crashmail ${NODEWARD_CRASHMAIL} --crashwrite ${NODEWARD_CRASHWRITE}
      --program $<TARGET_FILE:nodeward>)
  else()
    nodeward_missing_suite(interop.${name} crashmail)
  endif()
endforeach()
