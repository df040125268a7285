#!/usr/bin/env bash
# The manual pages and the completion, as the install puts them, agree with
# the tool's --help:
#   - every command the tool lists has its page, and groff finds nothing to warn of;
#   - every word of `corvantine CMD --help` is in corvantine-CMD(1), in the same order;
#   - bash's completion (through compgen in the completion function) offers the
#     commands, each command's options exactly as its --help names them, and the
#     values of the choice options (--encoder, --network, --layout ...).
#   tests/packaging/help_pages.sh BUILD_DIR TOOL
set -uo pipefail
build=$(cd "$1" && pwd)
tool=$(realpath "$2")
work=$build/packaging-tests/help-pages
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

DESTDIR=$work/inst cmake --install "$build" --prefix /usr >/dev/null || { echo "FAILED: cmake --install"; exit 1; }
man1=$work/inst/usr/share/man/man1
completion=$work/inst/usr/share/bash-completion/completions/corvantine
commands=$("$tool" --help | sed -n '/^commands:/,/^$/s/^  \([a-z][a-z]*\) .*/\1/p')
[ -n "$commands" ] || fail "corvantine --help lists no command"

# The page as a reader sees it, one long line a paragraph, no hyphenation.
page_text() { MANWIDTH=250 man -E UTF-8 -l "$1" 2>/dev/null | col -b; }

# Every word of the help in the page, in order; the help's headings are the
# page's section names.
in_order() {  # in_order HELP_FILE PAGE_FILE
  python3 - "$1" "$2" <<'PY'
import sys
help_lines = open(sys.argv[1]).read().splitlines()
headings = ("options:", "setting options (as the editor would set them before OK):", "examples:")
words = [w for l in help_lines if l not in headings for w in l.split()]
if words and words[0] == "usage:":
    words = words[1:]
page = open(sys.argv[2]).read().split()
at = 0
for n, w in enumerate(words):
    try:
        at = page.index(w, at) + 1
    except ValueError:
        print(f"the page lacks '{w}' (word {n} of the help: ...{' '.join(words[max(0, n - 6):n + 1])})")
        sys.exit(1)
PY
}

for cmd in $commands; do
  page=$man1/corvantine-$cmd.1
  [ -f "$page" ] || { fail "no page corvantine-$cmd.1"; continue; }
  warnings=$(groff -ww -man -Tutf8 -z "$page" 2>&1; MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "corvantine-$cmd.1: $warnings"
  "$tool" "$cmd" --help >"$cmd.help" || fail "$cmd --help"
  page_text "$page" >"$cmd.page"
  in_order "$cmd.help" "$cmd.page" || fail "corvantine-$cmd.1 and '$cmd --help' disagree"
done

# corvantine(1): each command with its summary, as the tool lists them.
page_text "$man1/corvantine.1" >tool.page
[ -z "$(groff -ww -man -Tutf8 -z "$man1/corvantine.1" 2>&1)" ] || fail "corvantine.1: groff warns"
"$tool" --help | sed -n '/^commands:/,/^$/p' | sed '1d;$d' >tool.commands
"$tool" --help | sed -n 's/^Exit status: //p' >>tool.commands
in_order tool.commands tool.page || fail "corvantine.1 and 'corvantine --help' disagree"

# What the completion offers for a command line, the cursor at its end.
offers() {
  bash -c '. "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _corvantine; printf "%s\n" "${COMPREPLY[@]}"' \
    _ "$completion" corvantine "$@" | sort
}
sorted() { tr ' ' '\n' | grep -v '^$' | sort; }
expect() {  # expect "WORDS" LINE...
  local want=$1; shift
  local got
  got=$(offers "$@")
  [ "$got" = "$(sorted <<<"$want")" ] || fail "completion of 'corvantine $*': $(tr '\n' ' ' <<<"$got") (want $want)"
}
[ -f "$completion" ] || fail "no bash completion installed"
expect "$(echo $commands) help --help --version" ""
expect "render" "ren"
expect "$(echo $commands)" help ""
expect "full simple" render --encoder ""
expect "simple" render --encoder = s
expect "classic wideband" fold --network ""
expect "left right both" new --input ""
expect "--network" render --netw
layouts=$(offers fold --layout "")
for l in 3.0 lcrs quad 5.1 7.1; do grep -qx -- "$l" <<<"$layouts" || fail "--layout does not offer $l: $layouts"; done
# Every value --help spells as choices (--encoder full|simple), for its command.
for cmd in $commands; do
  while read -r opt choices; do
    expect "${choices//|/ }" "$cmd" "$opt" ""
  done < <(sed -n 's/^  \(--[a-z][a-z-]*\) \([^ ]*|[^ ]*\).*/\1 \2/p' "$cmd.help")
done
# A command's options: exactly those its --help names.
for cmd in $commands; do
  named=$(grep -o '^  --[a-z][a-z-]*' "$cmd.help" | tr -d ' ' | sort -u)
  got=$(offers "$cmd" --)
  [ "$got" = "$(printf '%s\n' $named --help | sort -u)" ] ||
    fail "completion of '$cmd --': $(tr '\n' ' ' <<<"$got") but --help names $(tr '\n' ' ' <<<"$named")"
done
# A file option's value and a positional are file names.
touch take1.wav
[ "$(cd "$work" && offers render --settings take)" = take1.wav ] || fail "--settings does not complete a file name"

if command -v zsh >/dev/null; then
  zsh -n "$work/inst/usr/share/zsh/vendor-completions/_corvantine" || fail "the zsh completion does not parse"
fi
[ "$failures" = 0 ] && echo "help pages: passed" || echo "help pages: $failures failed"
[ "$failures" = 0 ]
