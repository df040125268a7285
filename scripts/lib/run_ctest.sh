# Sourced by scripts/test (and by its test): ctest in a build folder, counted.
# Uses and updates the caller's passed, failed and retried; writes into $logs.
junit_counts=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/junit_counts.py

# A file in $logs by an absolute path (ctest runs in the build folder).
logs_path() { case $logs in /*) echo "$logs/$1" ;; *) echo "$PWD/$logs/$1" ;; esac; }

# run_ctest DIR NAME CTEST_ARGS...: runs ctest in DIR and adds its counts, read
# from ctest's JUnit file, to the totals. With retry_signature set, a failed
# test whose output holds it runs once more (retry_signed).
run_ctest() {
  local dir=$1 name=$2
  shift 2
  echo "test: $name"
  local junit
  junit=$(logs_path "$name.junit.xml")
  rm -f "$junit"
  (cd "$dir" && ctest --output-on-failure --output-junit "$junit" "$@") >"$logs/$name.log" 2>&1
  local counts
  if ! counts=$(python3 "$junit_counts" "$junit" 2>>"$logs/$name.log"); then
    echo "test: $name: ctest wrote no results (see $logs/$name.log)"
    failed=$((failed + 1))
    return
  fi
  local good bad skipped
  read -r good bad skipped <<<"$(head -1 <<<"$counts")"
  if [ $((good + bad + skipped)) = 0 ]; then
    echo "test: $name ran no tests (see $logs/$name.log)"
    failed=$((failed + 1))
    return
  fi
  passed=$((passed + good))
  failed=$((failed + bad))
  echo "test: $name: $good passed, $bad failed${skipped:+, $skipped skipped}" | sed 's/, 0 skipped$//'
  tail -n +2 <<<"$counts"
  if [ -n "${retry_signature:-}" ] && [ "$bad" -gt 0 ]; then
    retry_signed "$dir" "$name" "$junit" "$@"
  fi
}

# The failed tests of a run whose output holds $retry_signature, once more: a
# test that passes then counts as passed and as retried; any other failure
# stands as it is. The first attempt's log stays in $logs/NAME.log.
retry_signed() {
  local dir=$1 name=$2 junit=$3
  shift 3
  local tests
  tests=$(python3 "$junit_counts" --failed-showing "$retry_signature" "$junit") || return
  [ -n "$tests" ] || return
  local count pattern again
  again=$(logs_path "$name-retry.junit.xml")
  count=$(wc -l <<<"$tests")
  pattern="^($(sed 's/[][\.*^$+?(){}|]/\\&/g' <<<"$tests" | paste -sd'|'))\$"
  echo "test: $name: once more, their output shows \"$retry_signature\": $(paste -sd' ' <<<"$tests")"
  rm -f "$again"
  (cd "$dir" && ctest --output-on-failure --output-junit "$again" "$@" -R "$pattern") >"$logs/$name-retry.log" 2>&1
  local counts good bad skipped
  if ! counts=$(python3 "$junit_counts" "$again" 2>>"$logs/$name-retry.log"); then
    echo "test: $name: the retry wrote no results (see $logs/$name-retry.log)"
    return
  fi
  read -r good bad skipped <<<"$(head -1 <<<"$counts")"
  retried=$((retried + count))
  passed=$((passed + good))
  failed=$((failed - good))
  echo "test: $name: once more: $good passed, $bad failed (see $logs/$name-retry.log)"
  tail -n +2 <<<"$counts"
}
