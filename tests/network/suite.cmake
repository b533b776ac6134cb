# A small FidoNet on the loopback interface: the point list coordinator, the
# boss node set up as the README says (installed below a temporary root, its
# programs run as the mailer's user) and its point, each with crashmail and
# binkd. The cases run in order on one network; see tests/network/run.py.
find_program(NODEWARD_CRASHMAIL crashmail)
find_program(NODEWARD_BINKD binkd PATHS /usr/sbin /sbin)
if(NODEWARD_CRASHMAIL AND NODEWARD_BINKD)
  add_test(NAME network.cycle
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/run.py
            --build ${CMAKE_BINARY_DIR} --cmake ${CMAKE_COMMAND} --binkd ${NODEWARD_BINKD})
  set_tests_properties(network.cycle PROPERTIES TIMEOUT 180)
elseif(NOT NODEWARD_BINKD)
  nodeward_missing_suite(network.cycle binkd)
else()
  nodeward_missing_suite(network.cycle crashmail)
endif()
