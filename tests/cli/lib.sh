# Sourced by the command-line tests: a scratch folder with the fixtures, and
# small checks that stop the test with a message.
set -uo pipefail
# The tool's command: the native binary, or "wine corvantine.exe" for the Windows build.
[ $# -gt 0 ] || { echo "usage: $0 [wine] path/to/corvantine"; exit 2; }
TOOL=("$@")
# The tool's files by absolute path, so that the test can run in its scratch folder.
for i in "${!TOOL[@]}"; do
  [[ -f ${TOOL[$i]} && ${TOOL[$i]} != /* ]] && TOOL[$i]=$(pwd)/${TOOL[$i]}
done
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# The tests' Python helpers (wavfile: WAV files written and read) for the scripts' inline Python.
export PYTHONPATH=$HERE/../support${PYTHONPATH:+:$PYTHONPATH}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/corv-cli.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
# Whatever a test writes by a relative name (a tool that took '-' for a file
# name once left one in the source tree) lands in the scratch folder.
cd "$WORK" || exit 1
python3 "$HERE/fixtures.py" "$WORK/fx" || { echo "FAIL: cannot write the fixtures"; exit 1; }
FX=$WORK/fx
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
die() { echo "FAIL: $*"; exit 1; }
# Runs the tool; its stdout and stderr land in $WORK/stdout and $WORK/stderr.
# Wine's helper processes inherit pipes, so output always goes to files.
run() { "${TOOL[@]}" "$@" >"$WORK/stdout" 2>"$WORK/stderr"; }
must_run() { run "$@" || die "corvantine $* exited $?: $(cat "$WORK/stderr")"; }
same() { cmp -s "$1" "$2" || fail "${3:-$1 and $2 differ}"; }
differ() { cmp -s "$1" "$2" && fail "${3:-$1 and $2 are the same}"; return 0; }
finish() {
  if [ "$failures" = 0 ]; then echo "passed"; exit 0; fi
  echo "$failures failure(s)"; exit 1
}
