# A small FidoNet on the loopback interface: the point list coordinator, the
# boss node set up as the README says (installed below a temporary root, its
# programs run as the mailer's user) and its point, each with crashmail and
# binkd. The cases run in order on one network; see tests/network/test_network.py.
# network.install sets the boss up from make install, network.deb from the
# package that deb.package builds.
find_program(NODEWARD_CRASHMAIL crashmail)
find_program(NODEWARD_BINKD binkd PATHS /usr/sbin /sbin)
if(NODEWARD_CRASHMAIL AND NODEWARD_BINKD)
  set(network_cases ${CMAKE_CURRENT_LIST_DIR}/test_network.py)
  nodeward_case_file(network.install ${network_cases} IN_ORDER
                     --build ${CMAKE_BINARY_DIR} --cmake ${CMAKE_COMMAND} --binkd ${NODEWARD_BINKD})
  set_tests_properties(network.install PROPERTIES TIMEOUT 180 RESOURCE_LOCK install_manifest)
  if(NODEWARD_DEB_WORK)
    nodeward_case_file(network.deb ${network_cases} IN_ORDER
                       --build ${CMAKE_BINARY_DIR} --cmake ${CMAKE_COMMAND} --binkd ${NODEWARD_BINKD}
                       --deb ${NODEWARD_DEB_WORK})
    set_tests_properties(network.deb PROPERTIES TIMEOUT 180 FIXTURES_REQUIRED deb_package)
  endif()
elseif(NOT NODEWARD_BINKD)
  nodeward_missing_suite(network.install binkd)
else()
  nodeward_missing_suite(network.install crashmail)
endif()
