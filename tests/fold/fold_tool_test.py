#!/usr/bin/env python3
"""`corvantine fold` end to end: layouts from the mask, by channel count or
given; what each channel becomes; the output format; the warnings; and every
bad input refused with one line naming the file and the layout, exit 1, no file.
usage: fold_tool_test.py TOOL"""
import atexit
import math
import struct
import os
import subprocess
import sys
import shutil
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import functools  # noqa: E402
import wavfile  # noqa: E402
from wavfile import read as read_wav  # noqa: E402

wav = functools.partial(wavfile.wav, kind="24", rate=48000)  # the fold tests' clips: 24-bit, 48 kHz

TOOL = os.path.abspath(sys.argv[1])
WORK = tempfile.mkdtemp(prefix="fold_test_")
atexit.register(shutil.rmtree, WORK, True)  # the clips are large: none left behind
os.chdir(WORK)  # what is written by a relative name stays out of the source tree
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def write(name, data):
    path = os.path.join(WORK, name)
    open(path, "wb").write(data)
    return path


def fold(*args):
    return subprocess.run([TOOL, "fold", *args], capture_output=True, text=True)


def tone(n, f=0.013, a=0.25):
    return a * math.sin(2 * math.pi * f * n)


N = 3000
M51 = 0x3F


def frames51(fl=0.0, fr=0.0, fc=0.0, lfe=0.0, bl=0.0, br=0.0):
    return [(tone(n) * fl, tone(n) * fr, tone(n) * fc, tone(n) * lfe, tone(n) * bl, tone(n) * br) for n in range(N)]


def rendered(src, *args):
    out = src.replace(".wav", "_out%d.wav" % len(os.listdir(WORK)))
    r = fold(src, out, *args)
    check(r.returncode == 0, f"fold {os.path.basename(src)} {args}: exit {r.returncode}: {r.stderr.strip()}")
    return (read_wav(out) if r.returncode == 0 else None), r


# Layouts: from the mask, by channel count, given; the summary says which.
cases = [
    ("3.0 (from the channel mask)", wav([(0.1, 0.2, 0.3)] * 50, mask=0x7), []),
    ("4.0 (from the channel mask)", wav([(0.1, 0.2, 0.3, 0.4)] * 50, mask=0x107), []),
    ("quad (no channel mask: taken by its channel count)", wav([(0.1, 0.2, 0.3, 0.4)] * 50), []),
    ("4.0 (given by --layout)", wav([(0.1, 0.2, 0.3, 0.4)] * 50), ["--layout", "lcrs"]),
    ("5.1 (from the channel mask)", wav([(0.1,) * 6] * 50, mask=M51), []),
    ("5.1-side (from the channel mask)", wav([(0.1,) * 6] * 50, mask=0x60F), []),
    ("5.0 (no channel mask: taken by its channel count)", wav([(0.1,) * 5] * 50), []),
    ("7.1 (from the channel mask)", wav([(0.1,) * 8] * 50, mask=0x63F), []),
    ("5.1 (given by --layout)", wav([(0.1,) * 6] * 50, mask=0x3F | 0x800), ["--layout", "5.1"]),
]
for i, (said, data, extra) in enumerate(cases):
    _, r = rendered(write(f"layout{i}.wav", data), *extra)
    check(said in r.stdout, f"summary says '{said}': {r.stdout!r}")

# What reaches the encoder. The LFE is left out unless asked for, then it
# reaches Lt and Rt alike (as a centre would, at -3 dB against it).
(_, _, _, _, out), r = rendered(write("lfe.wav", wav(frames51(lfe=1.0), kind="float", mask=M51)))
check(max(abs(v) for f in out for v in f) == 0.0, "the LFE is left out by default")
check("LFE left out" in r.stdout, "the summary says the LFE is left out")
(_, _, _, _, withLfe), r = rendered(write("lfe2.wav", wav(frames51(lfe=1.0), kind="float", mask=M51)), "--lfe")
(_, _, _, _, centre), _ = rendered(write("centre.wav", wav(frames51(fc=1.0), kind="float", mask=M51)))
check(all(f[0] == f[1] for f in withLfe) and max(abs(f[0]) for f in withLfe) > 0.1, "--lfe: the LFE into L and R alike")
check(all(a[0] == b[0] for a, b in zip(withLfe, centre)), "--lfe: the LFE at -3 dB into L and R is the centre's path")

# The surrounds: BL + BR at 0.707 is a back centre (LCRS) of their sum x 0.707;
# 7.1's four at 0.5 likewise. Float files, so the comparison is exact.
def f32(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


W = f32(0.707)  # the matrix's 0.707 as the tool holds it
s = [f32(tone(n)) for n in range(N)]
(_, _, _, _, back), _ = rendered(write("back.wav", wav([(0, 0, 0, 0, v, v) for v in s], kind="float", mask=M51)))
(_, _, _, _, lcrs), _ = rendered(write("lcrs.wav", wav([(0, 0, 0, 2 * v * W) for v in s], kind="float", mask=0x107)))
(_, _, _, _, four), _ = rendered(write("four.wav", wav([(0, 0, 0, 0, v, v, v, v) for v in s], kind="float", mask=0x63F)))
(_, _, _, _, two), _ = rendered(write("two.wav", wav([(0, 0, 0, 2 * v) for v in s], kind="float", mask=0x107)))
check(back == lcrs, "5.1's BL and BR reach S as (BL + BR) x 0.707")
check(four == two, "7.1's four surrounds reach S x 0.5")
check(all(abs(f[0] + f[1]) < 1e-7 for f in back) and max(abs(f[1]) for f in back) > 0.05,
      "a surround reaches Lt and Rt in opposite phase")

# Formats: the output keeps the input's unless asked; 16-bit is float output's rule.
for kind in ("16", "24", "float"):
    (k, ch, rate, _, _), _ = rendered(write(f"fmt{kind}.wav", wav(frames51(fl=1.0), kind=kind, mask=M51)))
    check((k, ch, rate) == (kind, 2, 48000), f"a {kind} input gives a {kind} stereo output: got {k}, {ch}, {rate}")
src = write("fmtf.wav", wav(frames51(fl=1.0, bl=0.5), kind="float", mask=M51))
(_, _, _, _, f32), _ = rendered(src)
(k, _, _, _, f16), _ = rendered(src, "--format", "16")
check(k == "16", "--format 16 writes 16-bit")
check(all(round(math.trunc(a * 32767)) / 32768 == b for fa, fb in zip(f32, f16) for a, b in zip(fa, fb)),
      "16-bit output is trunc(v x 32767) of the float output")
(k, _, _, _, f24), _ = rendered(src, "--format", "24")
check(all(math.trunc(a * 8388607) / 8388608 == b for fa, fb in zip(f32, f24) for a, b in zip(fa, fb)),
      "24-bit output is trunc(v x 8388607) of the float output")

# Streamed: from a pipe to a pipe, the same frames as from a file to a file.
src = write("piped.wav", wav(frames51(fl=0.5, fc=0.3, bl=0.4, br=-0.2), kind="24", mask=M51))
(_, _, _, _, from_file), _ = rendered(src)
with open(src, "rb") as f:
    r = subprocess.run([TOOL, "fold", "-", "-", "--quiet"], stdin=f, capture_output=True)
check(r.returncode == 0, f"fold - -: exit {r.returncode}: {r.stderr!r}")
piped = write("piped_out.wav", r.stdout)
check(read_wav(piped)[4][:len(from_file)] == from_file, "fold from a pipe to a pipe gives the file's frames")

# Warnings, shown even with --quiet: a fold beyond full scale; levels the simple encoder cannot take.
loud = write("loud.wav", wav([(0.99 * math.copysign(1, tone(n)),) * 6 for n in range(N)], kind="24", mask=M51))
_, r = rendered(loud, "--quiet")
check("beyond full scale" in r.stderr and "--trim" in r.stderr, f"a clipping fold warns: {r.stderr!r}")
_, r = rendered(loud, "--quiet", "--trim", "-12")
check(r.stderr == "", f"trimmed, the fold does not clip: {r.stderr!r}")
_, r = rendered(write("simple.wav", wav(frames51(fl=1.0), mask=M51)), "--quiet", "--encoder", "simple", "--levels", "0,0,0,-3,0,0")
check("simple encoder has no channel levels" in r.stderr, f"the simple encoder says it ignores levels: {r.stderr!r}")

# Bad input: one line naming the file and the layout, exit 1, no file.
bad = [
    ("top.wav", wav([(0.1,) * 7] * 10, mask=0x3F | 0x800), "layout FL FR FC LFE BL BR TC is not one the fold takes", []),
    ("nofront.wav", wav([(0.1,) * 4] * 10, mask=0x4 | 0x10 | 0x20 | 0x8), "layout FC LFE BL BR has no front pair", []),
    ("count.wav", wav([(0.1,) * 5] * 10, mask=M51), "names 6 speakers, the file has 5 channels", []),
    ("seven.wav", wav([(0.1,) * 7] * 10), "no layout is taken for 7 channels", []),
    ("stereo.wav", wav([(0.1, 0.2)] * 10), "stereo file has nothing to fold", []),
    ("given.wav", wav([(0.1,) * 4] * 10), "layout 5.1 has 6 channels, the file 4 channels", ["--layout", "5.1"]),
    ("rate.wav", wav([(0.1,) * 6] * 10, rate=55000, mask=M51), "no coefficient set for 55000 Hz", []),
]
for name, data, said, extra in bad:
    src = write(name, data)
    out = os.path.join(WORK, "never_" + name)
    r = fold(src, out, *extra)
    lines = r.stderr.strip().splitlines()
    check(r.returncode == 1, f"{name}: exit 1, got {r.returncode}")
    check(len(lines) == 1 and src in lines[0] and said in lines[0], f"{name}: one line naming the file: {r.stderr!r}")
    check(not os.path.exists(out), f"{name}: no output file")

r = fold(write("unknown.wav", wav([(0.1,) * 6] * 10)), os.path.join(WORK, "u.wav"), "--layout", "6.0")
check(r.returncode == 2 and "3.0, 4.0, lcrs" in r.stderr, f"an unknown --layout lists the layouts: {r.stderr!r}")

print(f"{len(failures)} failed" if failures else "all passed")
sys.exit(1 if failures else 0)
