# Sourced by the command-line tests: a scratch folder with the fixtures, and
# small checks that stop the test with a message.
set -uo pipefail
TOOL=${1:?usage: $0 path/to/corvantine}
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
WORK=$(mktemp -d "${TMPDIR:-/tmp}/corv-cli.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
python3 "$HERE/fixtures.py" "$WORK/fx" || { echo "FAIL: cannot write the fixtures"; exit 1; }
FX=$WORK/fx
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
die() { echo "FAIL: $*"; exit 1; }
# Runs the tool; its stdout and stderr land in $WORK/stdout and $WORK/stderr.
run() { "$TOOL" "$@" >"$WORK/stdout" 2>"$WORK/stderr"; }
must_run() { run "$@" || die "corvantine $* exited $?: $(cat "$WORK/stderr")"; }
same() { cmp -s "$1" "$2" || fail "${3:-$1 and $2 differ}"; }
differ() { cmp -s "$1" "$2" && fail "${3:-$1 and $2 are the same}"; return 0; }
finish() {
  if [ "$failures" = 0 ]; then echo "passed"; exit 0; fi
  echo "$failures failure(s)"; exit 1
}
