# The Debian package: scripts/make-deb builds it into this build tree, and
# its contents, lintian's verdict and the packaged programs are checked.

if(NODEWARD_SANITIZE)
  return()  # the package is a release build of its own
endif()

find_program(NODEWARD_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(NODEWARD_LINTIAN lintian)
if(NOT NODEWARD_DPKG_SHLIBDEPS)
  nodeward_missing_suite(deb.package dpkg-dev)
elseif(NOT NODEWARD_LINTIAN)
  nodeward_missing_suite(deb.package lintian)
else()
  nodeward_case_file(deb.package ${CMAKE_CURRENT_LIST_DIR}/test_deb.py IN_ORDER
                     --work ${CMAKE_BINARY_DIR}/deb)
  # Its build takes every processor for a while: it runs alone, so that
  # the timed suites keep their timing.
  set_tests_properties(deb.package PROPERTIES TIMEOUT 900 RUN_SERIAL TRUE FIXTURES_SETUP deb_package)
  # The package it leaves there, for the network suite's boss node.
  set(NODEWARD_DEB_WORK ${CMAKE_BINARY_DIR}/deb)
endif()
