# The measurement tools at tiny sizes: the input generator and the runner work,
# and the awk peer writes the same segment bytes as send. The measurements
# themselves are `make bench`.
add_test(NAME bench.smoke
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/bench/run.py --smoke
          --program $<TARGET_FILE:nodeward> --work ${CMAKE_CURRENT_BINARY_DIR}/bench-smoke)
