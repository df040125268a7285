#!/usr/bin/env python3
"""The fold-down plug-in in ffmpeg: `-af ladspa=...corvantine_fold` and
`-af lv2=...fold` fold a 5.1 file to the very samples `corvantine fold
--format float` writes, with the controls (network, LFE, trim, levels,
encoder) matching the tool's options.
usage: plugin_test.py TOOL LADSPA_MODULE LV2_BUNDLE_DIR"""
import atexit
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import matrix_decode as md  # noqa: E402
from wavfile import read as read_wav  # noqa: E402

tool, ladspa, bundle = (os.path.abspath(a) for a in sys.argv[1:4])
work = tempfile.mkdtemp(prefix="fold_plugin_")
atexit.register(shutil.rmtree, work, True)  # the clips are large: none left behind
src = os.path.join(work, "mix.wav")
# Every channel of the 5.1 file carries its own noise, the LFE too.
md.ffmpeg("-f", "lavfi", "-i", "anoisesrc=color=pink:sample_rate=48000:duration=1:seed=3:amplitude=0.2",
          "-f", "lavfi", "-i", "anoisesrc=color=white:sample_rate=48000:duration=1:seed=4:amplitude=0.1",
          "-filter_complex", "[0][1]amerge=inputs=2,pan=5.1|FL=c0|FR=c1|FC=0.5*c0+0.5*c1|LFE=c0|BL=c1-c0|BR=0.7*c1",
          "-c:a", "pcm_s24le", src)

# (tool options, LADSPA controls by ordinal, LV2 controls by symbol)
cases = [
    ([], "", ""),
    (["--network", "wideband"], "c8=1", "network=1"),
    (["--lfe", "--trim", "-6"], "c9=1|c10=-6", "lfe=1|trim=-6"),
    (["--levels", "0,-1,0,-3,0,-0.5"], "c3=-1|c5=-3|c7=-0.5", "level_c=-1|level_s=-3|level_rt=-0.5"),
    (["--encoder", "simple"], "c0=1", "encoder=1"),
]
failures = []
# LV2_PATH names a folder that holds only the bundle.
lv2_path = os.path.join(work, "lv2")
os.mkdir(lv2_path)
os.symlink(bundle, os.path.join(lv2_path, "corvantine.lv2"))
env = dict(os.environ, LV2_PATH=lv2_path)
for i, (options, lad, lv2) in enumerate(cases):
    want = os.path.join(work, f"tool{i}.wav")
    subprocess.run([tool, "fold", src, want, "--format", "float", "--quiet", *options], check=True)
    expected = read_wav(want)[4]
    for host, chain in (("ladspa", f"ladspa=file={ladspa}:p=corvantine_fold" + (f":c={lad}" if lad else "")),
                        ("lv2", "lv2=p=urn\\\\:corvantine\\\\:fold" + (f":c={lv2}" if lv2 else ""))):
        got = os.path.join(work, f"{host}{i}.wav")
        r = subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", src, "-af", chain,
                            "-c:a", "pcm_f32le", got], env=env, capture_output=True, text=True)
        if r.returncode != 0:
            failures.append(f"{host} {options}: ffmpeg failed: {r.stderr.strip()[-300:]}")
            continue
        frames = read_wav(got)[4]
        if frames != expected:
            bad = sum(1 for a, b in zip(frames, expected) if a != b)
            failures.append(f"{host} {options}: {bad} of {len(expected)} frames differ from corvantine fold")
for f in failures:
    print("FAIL:", f)
print(f"{len(failures)} failed" if failures else "all passed")
sys.exit(1 if failures else 0)
