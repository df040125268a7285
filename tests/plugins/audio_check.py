#!/usr/bin/env python3
"""Compares the audio that hosts write, sample by sample (standard library only).

  audio_check.py same REF OTHER...        every file holds the same float samples as REF
  audio_check.py rule16 FLOAT TOOL16 MAX  FLOAT after the 16-bit output rule equals TOOL16
                                          except at most MAX samples, each one step off
  audio_check.py close REF OTHER TOL      |REF - OTHER| <= TOL everywhere
  audio_check.py residual REF OTHER DB   the energy of OTHER - REF is at least DB dB under REF's
  audio_check.py differs IN OUT           OUT is not IN (a host that skipped the plug-in)
  audio_check.py order FILE GROUP...      the loudest of the channel groups (0-based, '+'
                                          joins channels), window by window, is each group
                                          in turn, in the order given, e.g. "0 1 4+5"
  audio_check.py pans FILE                the left channel leads at the start, the right at the end
  audio_check.py left FILE DB             the left channel is at least DB dB over the right throughout
  audio_check.py sound FILE               finite samples, not silent

Files: WAV (16-bit PCM, 32-bit float, extensible too) or raw float32 (.raw, stereo).
"""
import math
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import wavfile  # noqa: E402


def read(path):
    """(channels, samples as floats interleaved, kind)"""
    try:
        return wavfile.read_interleaved(path)
    except (ValueError, KeyError) as e:
        sys.exit(f"{path}: {e or 'no data chunk'}")


def as_float(path):
    channels, a, kind = read(path)
    return channels, (a if kind == "float" else [v / 32768.0 for v in a])


def rule16(v):
    """The tool's 16-bit output rule: times 32767, truncated, clamped; NaN gives 0."""
    v = v * 32767.0
    if v != v:
        return 0
    if v >= 32767:
        return 32767
    if v <= -32768:
        return -32768
    return int(v)


def main(argv):
    cmd = argv[1]
    if cmd == "same":
        _, ref = as_float(argv[2])
        ok = True
        for other in argv[3:]:
            _, b = as_float(other)
            if len(b) != len(ref):
                print(f"{other}: {len(b)} samples, {argv[2]} has {len(ref)}")
                ok = False
                continue
            bad = [k for k in range(len(ref)) if struct.pack("f", ref[k]) != struct.pack("f", b[k])]
            if bad:
                print(f"{other}: {len(bad)} samples differ from {argv[2]}, first at {bad[0]}: "
                      f"{b[bad[0]]!r} for {ref[bad[0]]!r}")
                ok = False
            else:
                print(f"{other}: the same {len(ref)} samples")
        return 0 if ok else 1
    if cmd == "rule16":
        _, f, _ = read(argv[2])
        _, t, kind = read(argv[3])
        limit = int(argv[4])
        if kind != "int16" or len(f) != len(t):
            print(f"{argv[3]}: not a 16-bit file of {len(f)} samples")
            return 1
        off = [k for k in range(len(f)) if rule16(f[k]) != t[k]]
        worst = max((abs(rule16(f[k]) - t[k]) for k in off), default=0)
        print(f"{argv[2]}: {len(off)} of {len(f)} samples cross an integer step (bound {limit}), worst {worst}")
        return 0 if len(off) <= limit and worst <= 1 else 1
    if cmd == "close":
        _, a = as_float(argv[2])
        _, b = as_float(argv[3])
        tol = float(argv[4])
        if len(a) != len(b):
            print(f"{argv[3]}: {len(b)} samples, {argv[2]} has {len(a)}")
            return 1
        worst = max(abs(x - y) for x, y in zip(a, b))
        print(f"{argv[3]}: largest difference {worst:.3g} (tolerance {tol:g})")
        return 0 if worst <= tol else 1
    if cmd == "residual":
        _, a = as_float(argv[2])
        _, b = as_float(argv[3])
        bound = float(argv[4])
        n = min(len(a), len(b))
        signal = sum(x * x for x in a[:n])
        error = sum((a[k] - b[k]) ** 2 for k in range(n))
        db = 10 * math.log10(error / signal) if error else -math.inf
        print(f"{argv[3]}: residual {db:.1f} dB under {argv[2]} (bound {bound:g} dB)")
        return 0 if len(a) == len(b) and db <= bound else 1
    if cmd == "differs":
        _, a = as_float(argv[2])
        _, b = as_float(argv[3])
        n = min(len(a), len(b))
        moved = sum(1 for k in range(n) if abs(a[k] - b[k]) > 1e-4)
        print(f"{argv[3]}: {moved} of {n} samples changed by the plug-in")
        return 0 if moved > n // 10 else 1
    if cmd == "order":
        channels, a = as_float(argv[2])
        groups = [[int(c) for c in g.split("+")] for g in argv[3:]]
        frames = len(a) // channels
        windows = 30
        size = frames // windows
        heard = []
        for w in range(windows):
            energy = []
            for g in groups:
                e = sum(a[k * channels + c] ** 2 for k in range(w * size, (w + 1) * size) for c in g)
                energy.append(e / len(g))
            loudest = energy.index(max(energy))
            if not heard or heard[-1] != loudest:
                heard.append(loudest)
        names = ["+".join(map(str, groups[i])) for i in heard]
        print(f"{argv[2]}: the loudest channels, window by window: {' then '.join(names)}")
        return 0 if heard == list(range(len(groups))) else 1
    if cmd == "pans":
        channels, a = as_float(argv[2])
        frames = len(a) // channels
        tenth = frames // 10
        def balance(lo, hi):
            left = sum(a[k * channels] ** 2 for k in range(lo, hi))
            right = sum(a[k * channels + 1] ** 2 for k in range(lo, hi))
            return left, right
        l0, r0 = balance(0, tenth)
        l1, r1 = balance(frames - tenth, frames)
        print(f"{argv[2]}: start left/right {l0:.3g}/{r0:.3g}, end {l1:.3g}/{r1:.3g}")
        if min(l0, r0, l1, r1) > 0:
            print(f"{argv[2]}: left {10 * math.log10(l0 / r0):.1f} dB over right at the start, "
                  f"right {10 * math.log10(r1 / l1):.1f} dB over left at the end")
        return 0 if l0 > 4 * r0 and r1 > 4 * l1 else 1
    if cmd == "left":
        channels, a = as_float(argv[2])
        left = sum(v * v for v in a[0::channels])
        right = sum(v * v for v in a[1::channels])
        db = 10 * math.log10(left / right) if left > 0 and right > 0 else (0.0 if left == 0 else math.inf)
        print(f"{argv[2]}: left {db:.1f} dB over right (bound {argv[3]} dB)")
        return 0 if db >= float(argv[3]) else 1
    if cmd == "sound":
        channels, a = as_float(argv[2])
        finite = all(v == v and abs(v) != float("inf") for v in a)
        rms = (sum(v * v for v in a) / max(len(a), 1)) ** 0.5 if finite else 0
        print(f"{argv[2]}: {channels} channels, rms {rms:.3g}, {'finite' if finite else 'NOT finite'}")
        return 0 if finite and rms > 1e-4 else 1
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
