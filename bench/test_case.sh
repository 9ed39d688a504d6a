# Sourced by the shell tests that hold several cases. MQ_TEST_CASE, when set, names the one
# case a run tries (ctest runs each case as a test of its own: mq_test_cases in
# CMakeLists.txt); unset, every case runs. `wants CASE` says whether CASE runs, `tried CASE`
# says so and counts it, and `all_tried` fails, saying so, when MQ_TEST_CASE named no case
# that ran.
cases_tried=0
wants() { [ -z "${MQ_TEST_CASE:-}" ] || [ "$1" = "$MQ_TEST_CASE" ]; }
tried() { wants "$1" && cases_tried=$((cases_tried + 1)); }
all_tried() {
  { [ -z "${MQ_TEST_CASE:-}" ] || [ "$cases_tried" -gt 0 ]; } && return 0
  echo "MQ_TEST_CASE=$MQ_TEST_CASE names no case of $(basename "$0")"
  return 1
}
