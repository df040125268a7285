#!/usr/bin/env bash
# scripts/lib/run_ctest.sh on a small ctest project: a test that fails with the
# retry signature in its output runs once more and counts as passed and
# retried when it then passes; a failure without the signature runs once and
# stays a failure, and so does a signed failure that fails again.
#   tests/scripts/run_ctest_test.sh WORK_DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$1/run-ctest-test
rm -rf "$work" && mkdir -p "$work/project" && cd "$work" || exit 1
signature="recvmsg: Connection reset by peer"
# Each test notes every run of its own in runs/NAME.
cat >project/CMakeLists.txt <<CMAKE
cmake_minimum_required(VERSION 3.16)
project(retry NONE)
enable_testing()
function(case name script)
  add_test(NAME \${name} COMMAND sh -c "echo run >>$work/runs/\${name}; \${script}")
endfunction()
case(passes "true")
case(flake "[ \\\$(wc -l <$work/runs/flake) -gt 1 ] || { echo 'wine client error:0: $signature'; exit 1; }")
case(flake_again "echo 'wine client error:0: $signature'; exit 1")
case(real_fault "echo 'expected 3, got 4'; exit 1")
CMAKE
mkdir runs logs
cmake -S project -B build >cmake.log 2>&1 || { cat cmake.log; echo "FAILED: the project did not configure"; exit 1; }

passed=0 failed=0 retried=0 logs=$work/logs
. "$here/../../scripts/lib/run_ctest.sh"
retry_signature=$signature run_ctest build cases >out.txt 2>&1
cat out.txt

failures=0
expect() {  # expect WHAT GOT WANTED
  [ "$2" = "$3" ] || { echo "FAILED: $1: $2, expected $3"; failures=$((failures + 1)); }
}
expect "passed" "$passed" 2
expect "failed" "$failed" 2
expect "retried" "$retried" 2
expect "runs of flake" "$(wc -l <runs/flake)" 2
expect "runs of flake_again" "$(wc -l <runs/flake_again)" 2
expect "runs of real_fault" "$(wc -l <runs/real_fault)" 1
expect "runs of passes" "$(wc -l <runs/passes)" 1
# The runs' results land in $logs, given here by an absolute path.
[ -f "$logs/cases.junit.xml" ] && [ -f "$logs/cases-retry.junit.xml" ] || { echo "FAILED: no results in $logs"; failures=$((failures + 1)); }
grep -q "once more: 1 passed, 1 failed" out.txt || { echo "FAILED: the retry's counts not printed"; failures=$((failures + 1)); }
[ "$failures" = 0 ] && echo "run_ctest: passed"
[ "$failures" = 0 ]
