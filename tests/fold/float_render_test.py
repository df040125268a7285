#!/usr/bin/env python3
"""`corvantine render` of 24-bit and float clips and with the wideband network:
through the float frames along the same path the plug-in's render walks, the
output in the input's format; 16-bit clips keep the plug-in's bytes; the saved
block holds nothing of the network; a surround mix is sent to `fold`.
usage: float_render_test.py TOOL"""
import atexit
import math
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import functools  # noqa: E402
import wavfile  # noqa: E402
from wavfile import read as read_wav  # noqa: E402

wav = functools.partial(wavfile.wav, kind="24", rate=48000)  # the fold tests' clips: 24-bit, 48 kHz

TOOL = os.path.abspath(sys.argv[1])
WORK = tempfile.mkdtemp(prefix="float_render_")
atexit.register(shutil.rmtree, WORK, True)  # the clips are large: none left behind
os.chdir(WORK)  # what is written by a relative name stays out of the source tree
failures = []
PATH = ["--path", "0,0 511,0 511,255 0,255 255,128", "--levels", "0,-1,0,-3,0,-0.5"]


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def tool(*args):
    return subprocess.run([TOOL, *args], capture_output=True, text=True)


def path(name):
    return os.path.join(WORK, name)


# A signal every format holds exactly: 16-bit values, so the 16-bit, 24-bit and
# float clips give the encoder the very same input.
N = 30000
values = [(round(0.5 * math.sin(0.01 * n) * 32768) / 32768, round(0.4 * math.sin(0.023 * n) * 32768) / 32768)
          for n in range(N)]
for kind in ("16", "24", "float"):
    open(path(f"in{kind}.wav"), "wb").write(wav(values, kind=kind, rate=44100))
    r = tool("render", path(f"in{kind}.wav"), path(f"out{kind}.wav"), "--quiet", *PATH,
             "--save-settings", path(f"blk{kind}"))
    check(r.returncode == 0, f"render {kind}: {r.stderr.strip()}")

k16, _, _, _, o16 = read_wav(path("out16.wav"))
k24, _, _, _, o24 = read_wav(path("out24.wav"))
kf, _, _, _, of = read_wav(path("outfloat.wav"))
check((k16, k24, kf) == ("16", "24", "float"), f"each output keeps its input's format: {k16} {k24} {kf}")
# The 16-bit render is the plug-in's: trunc(Lt x 32767) of the double. The float
# render's Lt, by the 16-bit rule, meets it to within one step.
worst = max(abs(math.trunc(a * 32767) - round(b * 32768)) for fa, fb in zip(of, o16) for a, b in zip(fa, fb))
check(worst <= 1, f"float render along the path meets the 16-bit one within 1 step, worst {worst}")
worst24 = max(abs(a - b) for fa, fb in zip(of, o24) for a, b in zip(fa, fb))
check(worst24 <= 2.0 / 8388608, f"24-bit output is the float output to 24 bits, worst {worst24}")
check(open(path("blk16"), "rb").read()[2048:4096] == open(path("blkfloat"), "rb").read()[2048:4096],
      "the float render leaves the path as the 16-bit render does")

# The wideband network: another sound, nothing of it in the saved block.
r = tool("render", path("infloat.wav"), path("wide.wav"), "--quiet", *PATH, "--network", "wideband",
         "--save-settings", path("blkwide"))
check(r.returncode == 0, f"render --network wideband: {r.stderr.strip()}")
check(read_wav(path("wide.wav"))[4] != of, "the wideband network renders another Lt/Rt")
check(open(path("blkwide"), "rb").read() == open(path("blkfloat"), "rb").read(),
      "--save-settings records nothing of the network")
r = tool("render", path("in16.wav"), path("wide16.wav"), "--quiet", *PATH, "--network", "wideband")
check(r.returncode == 0 and read_wav(path("wide16.wav"))[0] == "16", "a 16-bit clip renders with the wideband network")
r = tool("render", path("in16.wav"), path("classic16.wav"), "--quiet", *PATH, "--network", "classic")
check(open(path("classic16.wav"), "rb").read() == open(path("out16.wav"), "rb").read(),
      "--network classic keeps the plug-in's bytes")

# At 96 kHz a 16-bit stereo clip gets the high-rate sets, as a float clip does:
# its output is the float render's by the 16-bit rule (the DLL's 44k set would
# give another sound).
for kind in ("16", "float"):
    open(path(f"hi{kind}.wav"), "wb").write(wav(values, kind=kind, rate=96000))
    r = tool("render", path(f"hi{kind}.wav"), path(f"hiout{kind}.wav"), "--quiet", *PATH)
    check(r.returncode == 0, f"render at 96 kHz, {kind}: {r.stderr.strip()}")
h16, hf = read_wav(path("hiout16.wav"))[4], read_wav(path("hioutfloat.wav"))[4]
check(all(math.trunc(a * 32767) == round(b * 32768) for fa, fb in zip(hf, h16) for a, b in zip(fa, fb)),
      "a 16-bit clip at 96 kHz renders through the high-rate sets")

# Bypassed, every clip that goes through the float frames passes through with its
# own samples, as the DLL copies its buffer (no trip through floats and back).
for kind, rate in (("24", 48000), ("float", 48000), ("16", 96000)):
    src = path(f"by{kind}.wav")
    open(src, "wb").write(wav(values, kind=kind, rate=rate))
    r = tool("render", src, path(f"byout{kind}.wav"), "--quiet", "--bypass")
    check(r.returncode == 0 and read_wav(path(f"byout{kind}.wav"))[4] == read_wav(src)[4],
          f"--bypass passes a {kind}-bit clip at {rate} Hz through unchanged")

# A surround mix is not a panner's input.
open(path("six.wav"), "wb").write(wav([(0.1,) * 6] * 100, mask=0x3F))
r = tool("render", path("six.wav"), path("never.wav"))
lines = r.stderr.strip().splitlines()
check(r.returncode == 1 and len(lines) == 1 and "corvantine fold" in lines[0] and path("six.wav") in lines[0],
      f"a 5.1 clip is sent to fold in one line: {r.stderr!r}")
check(not os.path.exists(path("never.wav")), "no output for the 5.1 clip")

print(f"{len(failures)} failed" if failures else "all passed")
sys.exit(1 if failures else 0)
