# A small FidoNet on the loopback interface: the point list coordinator, the
# boss node set up as the README says (installed below a temporary root, its
# programs run as the mailer's user) and its point, each with crashmail and
# binkd. The cases run in order on one network; see tests/network/run.py.
# network.install sets the boss up from make install, network.deb from the
# package that deb.package builds.
find_program(NODEWARD_CRASHMAIL crashmail)
find_program(NODEWARD_BINKD binkd PATHS /usr/sbin /sbin)
if(NODEWARD_CRASHMAIL AND NODEWARD_BINKD)
  add_test(NAME network.install
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/run.py
            --build ${CMAKE_BINARY_DIR} --cmake ${CMAKE_COMMAND} --binkd ${NODEWARD_BINKD})
  set_tests_properties(network.install PROPERTIES TIMEOUT 180 RESOURCE_LOCK install_manifest)
  if(NODEWARD_DEB_WORK)
    add_test(NAME network.deb
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/run.py
              --build ${CMAKE_BINARY_DIR} --cmake ${CMAKE_COMMAND} --binkd ${NODEWARD_BINKD}
              --deb ${NODEWARD_DEB_WORK})
    set_tests_properties(network.deb PROPERTIES TIMEOUT 180 FIXTURES_REQUIRED deb_package)
  endif()
elseif(NOT NODEWARD_BINKD)
  nodeward_missing_suite(network.install binkd)
else()
  nodeward_missing_suite(network.install crashmail)
endif()
