#!/usr/bin/env bash
# The documentation's examples run as printed: every ```sh block after a line
# "<!-- runnable -->" runs, the README's first, then docs/tool.md's (which make
# the files the others read), then the other docs/*.md in name order, in one
# scratch folder that
# holds the clips the examples name, with `corvantine` on the PATH and the
# plug-ins installed in the scratch HOME (~/.ladspa, ~/.lv2) as
# scripts/install-plugins puts them. A block fails on its first failing command.
#   tests/plugins/readme_commands.sh BUILD_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$build/readme-commands
rm -rf "$work" && mkdir -p "$work/bin" && cd "$work" || exit 1
ln -s "$build/bin/corvantine" "$work/bin/corvantine"
export PATH=$work/bin:$PATH HOME=$work XDG_CONFIG_HOME=$work/config
CORV_BUILD_DIR=$build "$root/scripts/install-plugins" >/dev/null || exit 1
export LADSPA_PATH=$HOME/.ladspa LV2_PATH=$HOME/.lv2

# The clips the examples name: a few seconds each, made here.
clip() { sox -n "$@" || { echo "FAILED: cannot make a clip: sox -n $*"; exit 1; }; }
clip -r 48000 -b 16 -c 2 take1.wav synth 3 pinknoise gain -8
clip -r 48000 -b 16 -c 2 take2.wav synth 2 pinknoise gain -8
clip -r 44100 -b 16 -c 2 car.wav synth 5 brownnoise gain -8
clip -r 48000 -b 16 -c 1 mono.wav synth 2 pinknoise gain -8
clip -r 48000 -b 24 -c 6 film51.wav synth 2 pinknoise pinknoise pinknoise sine 60 pinknoise pinknoise gain -12
clip -r 48000 -b 24 -c 4 mix.wav synth 2 pinknoise pinknoise pinknoise pinknoise gain -12
clip -r 48000 -b 24 -c 8 film71.wav synth 2 pinknoise pinknoise pinknoise sine 60 pinknoise pinknoise pinknoise pinknoise gain -12
ffmpeg -v error -i film51.wav -channel_layout 5.1 -c:a pcm_s24le film_51.wav || exit 1
ffmpeg -v error -i film51.wav -channel_layout 5.1 -c:a pcm_s24le film.mkv || exit 1
ffmpeg -v error -i mono.wav -c:a pcm_s16le dialogue.mov || exit 1
corvantine new take1.blk --clip take1.wav --path "0,0 511,0 255,255" --quiet || exit 1

# The runnable blocks, each to a file of its own.
python3 - "$root" "$work/blocks" <<'PY' || exit 1
import glob, os, sys
root, out = sys.argv[1], sys.argv[2]
docs = sorted(glob.glob(os.path.join(root, "docs", "*.md")))
tool = os.path.join(root, "docs", "tool.md")
order = [os.path.join(root, "README.md"), tool] + [d for d in docs if d != tool]
os.makedirs(out)
n = 0
for doc in order:
    name = os.path.relpath(doc, root)
    lines = open(doc, encoding="utf-8").read().split("\n")
    i = 0
    while i < len(lines):
        if lines[i].strip() == "<!-- runnable -->":
            assert lines[i + 1].startswith("```sh"), f"{name} line {i + 2}: a runnable mark not before a sh block"
            end = lines.index("```", i + 2)
            n += 1
            tag = name.replace("/", "_").removesuffix(".md")
            with open(os.path.join(out, "%02d-%s-line-%d.sh" % (n, tag, i + 3)), "w") as f:
                f.write("\n".join(lines[i + 2:end]) + "\n")
            i = end
        i += 1
print(f"{n} runnable blocks")
PY

failures=0
for block in "$work"/blocks/*.sh; do
  name=$(basename "$block" .sh)
  where=${name#*-}
  where="${where%-line-*}.md line ${name##*-line-}"; where=${where/#docs_/docs/}
  echo "== block ${name%%-*}, ${where}"
  cat "$block"
  if ! bash -e -o pipefail "$block" >"$block.out" 2>&1 </dev/null; then
    echo "FAILED: the block at ${where}:"
    cat "$block.out"
    failures=$((failures + 1))
  fi
done
[ "$(ls "$work"/blocks/*.sh | wc -l)" -gt 5 ] || { echo "FAILED: hardly a runnable block found"; failures=$((failures + 1)); }
[ "$failures" = 0 ] && echo "runnable blocks: passed" || echo "runnable blocks: $failures failed"
[ "$failures" = 0 ]
