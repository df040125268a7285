#!/usr/bin/env bash
# A video editor's project (pan_keyframes.kdenlive, as Kdenlive 22.12 saves one)
# with the panner on a clip and keyframes on its position renders with melt to
# the motion the keyframes draw: ffmpeg's surround upmixer hears the front
# left, then the front right, then the rear. The project's filter uses only
# the parameters the installed effect description offers, x and y keyframed.
#   tests/packaging/kdenlive_project.sh BUILD_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$build/packaging-tests/kdenlive
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
fail() { echo "FAILED: $*"; exit 1; }

DESTDIR=$work/inst cmake --install "$build" --prefix /usr >/dev/null || fail "cmake --install"
export LADSPA_PATH=$work/inst/usr/lib/ladspa
effect=$work/inst/usr/share/kdenlive/effects/ladspa_corvantine_pan.xml
[ -f "$effect" ] || fail "no effect description installed"

python3 - "$effect" "$here/pan_keyframes.kdenlive" <<'PY' || fail "the project and the effect description disagree"
import sys
import xml.etree.ElementTree as ET
effect = ET.parse(sys.argv[1]).getroot()
params = {p.get("name"): p.get("type") for p in effect.iter("parameter")}
assert params.get("0") == "animated" and params.get("1") == "animated", params
project = ET.parse(sys.argv[2]).getroot()
filters = [f for f in project.iter("filter")
           if any(p.get("name") == "kdenlive_id" and p.text == effect.get("id") for p in f.iter("property"))]
assert len(filters) == 1, "one filter of the effect"
for p in filters[0].iter("property"):
    name = p.get("name")
    if not name.isdigit():  # the filter's own properties, and "13[0]", the latency MLT read back
        continue
    assert name in params, f"the project sets {name}, which the effect does not offer"
    if params[name] != "animated":
        assert "=" not in (p.text or ""), f"{name} is keyframed but the effect offers a constant"
print("the project's filter uses the effect's parameters:", sorted(params, key=int))
PY

# The clip the project was saved with (sox -R makes the same bytes each time),
# in the folder the project names as its root.
sox -R -n -r 48000 -b 16 -c 2 noise.wav synth 3 pinknoise gain -6 || fail "sox"
sed "s|root=\"[^\"]*\"|root=\"$work\"|" "$here/pan_keyframes.kdenlive" >pan_keyframes.kdenlive
# The editor keeps 20 minutes of black after the last clip; it renders the
# timeline's length, frames 0 to 74 at 25 fps, as melt is told here.
melt -silent pan_keyframes.kdenlive in=0 out=74 -consumer avformat:ltrt.wav acodec=pcm_f32le >melt.log 2>&1 ||
  fail "melt: $(tail -3 melt.log)"
ffmpeg -v error -y -i ltrt.wav -af "surround=chl_out=5.1" -c:a pcm_f32le up.wav || fail "ffmpeg's upmixer"
# 5.1: FL FR FC LFE BL BR
python3 "$root/tests/plugins/audio_check.py" order up.wav 0 1 4+5 || fail "the keyframes did not move the sound"
echo "kdenlive project: passed"
