# The measurement tools at tiny sizes: the input generator and the runner work,
# and the awk peer writes the same segment bytes as send. The measurements
# themselves are `make bench`.
nodeward_case_file(bench.smoke ${CMAKE_SOURCE_DIR}/tests/bench/test_smoke.py IN_ORDER
                   --program $<TARGET_FILE:nodeward> --work ${CMAKE_CURRENT_BINARY_DIR}/bench-smoke)
