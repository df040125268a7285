#!/usr/bin/env python3
"""The loudness and the JSON summary of render, fold and decode: our figures
(libebur128) against ffmpeg's ebur128 meter on the same output files (a stereo
Lt/Rt, a 5.1 decode, a 24-bit fold), within 0.1 LU and 0.1 dB; the summary's
schema and warning codes; --strict's exit status 3; fold --loudness-target
meeting its target, or stopping at the true-peak ceiling and saying so.
usage: loudness_test.py TOOL"""
import atexit
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

TOOL = os.path.abspath(sys.argv[1])
WORK = tempfile.mkdtemp(prefix="loudness_test_")
atexit.register(shutil.rmtree, WORK, True)  # the clips are large: none left behind
os.chdir(WORK)
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def tool(*args, stdin=None):
    return subprocess.run([TOOL, *args], capture_output=True, stdin=stdin)


def make(name, source, layout, codec, rate):
    """A clip from ffmpeg's noise source: pink noise whose level rises evenly by
    12 dB over 90 s, so the short-term loudness is spread evenly over its range.
    libebur128 takes a short-term value every second for the range, ffmpeg every
    100 ms: on a level that steps or swings their percentiles part by up to
    1 LU; on an even spread by less than the level's rise in a second."""
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", source, "-af",
                    "volume='pow(10,0.6*(t/90-1))':eval=frame,aformat=channel_layouts=" + layout,
                    "-ar", str(rate), "-c:a", codec, name], check=True)
    return name


def ffmpeg_loudness(path):
    """ffmpeg's summary: integrated LUFS, LRA, true peak (dBFS, 4x oversampled)."""
    r = subprocess.run(["ffmpeg", "-nostats", "-hide_banner", "-i", path, "-af", "ebur128=peak=true",
                        "-f", "null", "-"], capture_output=True, text=True)
    summary = r.stderr[r.stderr.rfind("Summary:"):]
    grab = lambda label: float(re.search(label + r":\s+(-?[0-9.]+|-inf)", summary).group(1))
    return grab("I"), grab("LRA"), grab("Peak")


def summary_of(*args):
    r = tool(*args, "--json")
    check(r.returncode == 0, f"{args}: exit {r.returncode}: {r.stderr.decode().strip()}")
    return json.loads(r.stdout) if r.returncode == 0 else None


noise = "anoisesrc=d=90:c=pink:a=0.5:r=48000:seed=7"
mono = make("mono.wav", noise, "mono", "pcm_s16le", 48000)
mix24 = make("mix24.wav", noise.replace("seed=7", "seed=11"), "5.1", "pcm_s24le", 48000)

# Three outputs, each measured by us (in the JSON) and by ffmpeg (on the file).
CASES = [
    ("stereo Lt/Rt, 16-bit", ["render", mono, "ltrt.wav", "--path", "0,0 511,255"], "ltrt.wav", "Lt/Rt"),
    ("5.1 decode, float", ["decode", "ltrt.wav", "dec51.wav", "--layout", "5.1"], "dec51.wav",
     "5.1 (FL FR FC LFE BL BR)"),
    ("24-bit fold", ["fold", mix24, "fold24.wav", "--format", "24"], "fold24.wav", "Lt/Rt"),
]
for name, args, out, measured_on in CASES:
    s = summary_of(*args)
    if s is None:
        continue
    ours = s["loudness"]
    theirs = ffmpeg_loudness(out)
    print(f"{name}: ours {ours['integratedLufs']:.2f} LUFS, {ours['rangeLu']:.2f} LU, "
          f"{ours['truePeakDbtp']:.2f} dBTP; ffmpeg {theirs[0]} LUFS, {theirs[1]} LU, {theirs[2]} dBTP")
    # ffmpeg prints one decimal: its figure is within 0.05 of its own measure.
    check(abs(ours["integratedLufs"] - theirs[0]) <= 0.1 + 0.05, f"{name}: integrated {ours} vs {theirs}")
    check(abs(ours["rangeLu"] - theirs[1]) <= 0.1 + 0.05, f"{name}: range {ours} vs {theirs}")
    check(abs(ours["truePeakDbtp"] - theirs[2]) <= 0.1 + 0.05, f"{name}: true peak {ours} vs {theirs}")
    check(ours["measuredOn"] == measured_on, f"{name}: measured on {ours['measuredOn']}")
    for key in ("command", "input", "output", "frames", "durationSeconds", "clippedSamples", "peakDbfs",
                "settings", "warnings"):
        check(key in s, f"{name}: the summary has no {key}")
    check(s["frames"] == 90 * 48000, f"{name}: {s['frames']} frames")
    check(("steering" in s) == (args[0] == "decode"), f"{name}: steering only for decode")

# --loudness prints the figures in the summary line, even with --quiet.
r = tool("fold", mix24, "q.wav", "--loudness", "--quiet")
check(r.returncode == 0 and re.search(rb"^loudness: -[0-9.]+ LUFS integrated, [0-9.]+ LU range, -?[0-9.]+ dBTP",
                                      r.stdout, re.M), f"--loudness --quiet: {r.stdout!r} {r.stderr!r}")

# Delivery targets: one gain, the Lt/Rt meets the target (ffmpeg's reading).
for target, ceiling in ((-24, -2), (-23, -1)):
    out = f"target{-target}.wav"
    s = summary_of("fold", mix24, out, "--loudness-target", str(target), "--true-peak-max", str(ceiling))
    if s is None:
        continue
    lufs, _, peak = ffmpeg_loudness(out)
    check(abs(lufs - target) <= 0.15, f"target {target}: ffmpeg reads {lufs} LUFS")
    check(peak <= ceiling + 0.15, f"target {target}: true peak {peak} over {ceiling}")
    check(s["warnings"] == [] and "gainDb" in s, f"target {target}: {s['warnings']} {s.get('gainDb')}")

# A target the ceiling forbids: the gain stops at the ceiling, the warning says
# so with its code, the file is written; --strict makes that exit 3.
for strict in ([], ["--strict"]):
    r = tool("fold", mix24, "loud.wav", "--loudness-target", "-6", "--true-peak-max", "-2", "--json", *strict)
    check(r.returncode == (3 if strict else 0), f"ceiling {strict}: exit {r.returncode}")
    s = json.loads(r.stdout) if r.stdout else {"warnings": []}
    check([w["code"] for w in s["warnings"]] == ["loudness-target"], f"ceiling: warnings {s['warnings']}")
    check(b"over the ceiling" in r.stderr, f"ceiling: {r.stderr!r}")
    lufs, _, peak = ffmpeg_loudness("loud.wav")
    check(peak <= -2 + 0.15 and lufs < -6.5, f"ceiling: {lufs} LUFS, {peak} dBTP")

# A fold beyond full scale: the clipped samples counted in the summary, with the warning's code.
subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "anoisesrc=d=2:c=white:a=0.9:r=48000:seed=5",
                "-af", "pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0", "-c:a", "pcm_s16le", "hot.wav"], check=True)
r = tool("fold", "hot.wav", "hot_out.wav", "--json", "--strict")
s = json.loads(r.stdout) if r.stdout else {"clippedSamples": 0, "warnings": []}
check(r.returncode == 3 and s["clippedSamples"] > 0 and [w["code"] for w in s["warnings"]] == ["clipped"],
      f"a clipping fold: exit {r.returncode}, {s['clippedSamples']} clipped, {s['warnings']}")

# Warnings carry their codes; --strict without a warning exits 0.
r = tool("fold", mix24, "simple.wav", "--encoder", "simple", "--levels", "0,0,0,-3,0,0", "--json", "--strict")
check(r.returncode == 3 and [w["code"] for w in json.loads(r.stdout)["warnings"]] == ["option-ignored"],
      f"--strict with a warning: exit {r.returncode} {r.stdout!r}")
check(tool("fold", mix24, "clean.wav", "--strict").returncode == 0, "--strict without a warning")

# The audio on standard output: --json is refused, --json-file takes the summary.
r = tool("fold", mix24, "-", "--json")
check(r.returncode == 2 and b"--json-file" in r.stderr, f"--json with the audio on stdout: {r.returncode} {r.stderr!r}")
r = tool("decode", "ltrt.wav", "-", "--json-file", "dec.json")
check(r.returncode == 0 and r.stdout[:4] == b"RIFF" and json.load(open("dec.json"))["command"] == "decode",
      f"--json-file with the audio on stdout: {r.returncode} {r.stderr!r}")

# What --loudness-target cannot do: a pipe (read twice), silence (no gain).
with open(mix24, "rb") as f:
    r = tool("fold", "-", "pipe.wav", "--loudness-target", "-23", stdin=f)
check(r.returncode == 2 and not os.path.exists("pipe.wav"), f"target from a pipe: exit {r.returncode}")
silence = make("silence.wav", "anullsrc=r=48000:cl=5.1:d=4", "5.1", "pcm_s16le", 48000)
r = tool("fold", silence, "silent_out.wav", "--loudness-target", "-23")
check(r.returncode == 1 and b"silent" in r.stderr and not os.path.exists("silent_out.wav"),
      f"target on silence: exit {r.returncode} {r.stderr!r}")
s = summary_of("fold", silence, "silent2.wav")
check(s is not None and s["loudness"]["integratedLufs"] is None, "silence: integrated loudness null")

if failures:
    print(f"{len(failures)} failed")
    sys.exit(1)
print("loudness: all passed")
