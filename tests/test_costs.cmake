# Read by ctest after the discovered tests: what a test costs the machine. Each case of the
# damage sweep over the samples runs two worker processes (damage_sweep_samples_test.cpp):
# ctest counts them against -j, so that the suite alone never runs more processes than the
# machine has processors, and each case's time limit holds.
foreach(test IN LISTS sample_tests_TESTS)
  if(test MATCHES "^Samples/DamageSweepSamplesTest\\.")
    set_tests_properties("${test}" PROPERTIES PROCESSORS 2)
  endif()
endforeach()
