#!/usr/bin/env python3
"""The 5.1 and 7.1 panners in ffmpeg (its lv2 and ladspa filters, a mono input,
6 or 8 channels out) against the tool's render of the same block: a held
position gives the tool's float render's samples exactly; the automation
script (`corvantine automation --layout 5.1`) moves the plug-in as the render
moves the source, to the sample; the 7.1 layout's order; MLT refused.
usage: discrete_hosts.py TOOL LADSPA_MODULE LV2_DIR"""
import atexit
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import wavfile  # noqa: E402

TOOL, LADSPA, LV2_DIR = (os.path.abspath(a) for a in sys.argv[1:4])
WORK = tempfile.mkdtemp(prefix="discrete_hosts_")
atexit.register(shutil.rmtree, WORK, True)  # the clips are large: none left behind
os.chdir(WORK)
ENV = dict(os.environ, LADSPA_PATH=os.path.dirname(LADSPA), LV2_PATH=LV2_DIR)
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def run(*cmd, **kw):
    return subprocess.run(list(cmd), capture_output=True, text=True, env=ENV, **kw)


def floats(name):
    raw = wavfile.chunks(open(name, "rb").read())[b"data"]
    return struct.unpack("<%df" % (len(raw) // 4), raw)


def ffmpeg(src, out, af):
    r = run("ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", src, "-af", af, "-c:a", "pcm_f32le", out)
    check(r.returncode == 0, f"ffmpeg {af}: {r.stderr[-400:]}")


rng = random.Random(51)
N = 48000
wavfile.write("mono16.wav", [(rng.randrange(-16000, 16000) / 32768,) for _ in range(N)], kind="16", rate=48000)
wavfile.write("monof.wav", [(rng.uniform(-0.5, 0.5),) for _ in range(N)], kind="float", rate=48000)

# A held position and levels: lv2 and ladspa against the tool's float render.
for layout, uri, label in (("5.1", "pan51", "corvantine_pan_51"), ("7.1", "pan71", "corvantine_pan_71")):
    r = run(TOOL, "render", "monof.wav", "tool.wav", "--layout", layout, "--path", "100,200", "--levels",
            "0.5,0,-1,-3,0,0", "--quiet")
    check(r.returncode == 0, r.stderr)
    want = floats("tool.wav")
    ffmpeg("monof.wav", "lv2.wav", f"lv2=p=urn\\\\:corvantine\\\\:{uri}:c=x=100|y=200|level_l=0.5|level_r=-1|level_s=-3")
    # LADSPA: c0 x, c1 y, c3 level_l, c5 level_r, c6 level_s.
    ffmpeg("monof.wav", "ladspa.wav", f"ladspa=file=corvantine:plugin={label}:controls=c0=100|c1=200|c3=0.5|c5=-1|c6=-3")
    for name in ("lv2.wav", "ladspa.wav"):
        got = floats(name)
        check(len(got) == len(want) and got == want, f"{layout} {name}: the tool's float render, sample for sample")

# The automation script moves the 5.1 panner as the render moves the source.
DEMO = "0,0 511,0 255,255 0,0"
r = run(TOOL, "automation", "--path", DEMO, "--clip", "mono16.wav", "--layout", "5.1", "--lfe-send", "-6",
        "--sendcmd", "sweep.cmd")
check(r.returncode == 0, r.stderr)
script = open("sweep.cmd").read()
check("lv2 lfe 1" in script and "lv2 lfe_level -6" in script and "lv2 encoder" not in script,
      "the script sets the 5.1 panner's own controls")
ffmpeg("mono16.wav", "moved.wav", "asetnsamples=n=1,asendcmd=f=sweep.cmd,lv2=p=urn\\\\:corvantine\\\\:pan51")
r = run(TOOL, "render", "mono16.wav", "rendered.wav", "--layout", "5.1", "--path", DEMO, "--lfe-send", "-6", "--quiet")
check(r.returncode == 0, r.stderr)
_, channels, _, _, frames = wavfile.read("rendered.wav")
rendered = [int(round(v * 32768)) for f in frames for v in f]
moved = floats("moved.wav")
# The tool's 16-bit rule on the plug-in's floats: trunc(v x 32767), clipped.
ruled = [max(-32768, min(32767, int(v * 32767))) for v in moved]
diff = sum(1 for a, b in zip(ruled, rendered) if a != b)
check(channels == 6 and len(ruled) == len(rendered) and diff == 0,
      f"automation in ffmpeg against the render: {diff} samples differ of {len(rendered)}")
print(f"5.1 panner automated in ffmpeg: {diff} of {len(rendered)} samples differ from the tool's render")

# Refused: MLT cannot feed the discrete panners; 4.0 has no plug-in.
for args, says in ((["--layout", "5.1", "--mlt", "k.txt"], "MLT feeds a plug-in channel pairs"),
                   (["--layout", "4.0"], "say 2.0, 5.1 or 7.1")):
    r = run(TOOL, "automation", "--path", DEMO, "--clip", "mono16.wav", *args)
    check(r.returncode == 2 and says in r.stderr and len(r.stderr.strip().splitlines()) == 2, f"{args}: {r.stderr}")

print(f"{len(failures)} failed" if failures else "all passed")
sys.exit(1 if failures else 0)
