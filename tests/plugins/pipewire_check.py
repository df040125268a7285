#!/usr/bin/env python3
"""What the PipeWire test checks in its recordings (standard library only).

  pipewire_check.py separation FL.wav REAR.wav  a source panned front left is 30 dB
                                                louder in FL than in any other channel;
                                                one panned to the rear 25 dB louder in
                                                the rear pair than in the fronts (5.1)
  pipewire_check.py aligned REF.wav REC.wav     REC is REF delayed (the graph's alignment
                                                and the recording's head of silence): once
                                                aligned, every sample of REF within 1e-6
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import wavfile  # noqa: E402


def frames(path):
    return wavfile.read(path)[4]


def db(energy):
    return 10 * math.log10(energy) if energy > 0 else -math.inf


def separation(fl_path, rear_path):
    ok = True
    names = ["FL", "FR", "FC", "LFE", "RL", "RR"]
    for path, what in ((fl_path, "front left"), (rear_path, "rear")):
        f = frames(path)
        e = [db(sum(x[c] * x[c] for x in f)) for c in range(6)]
        print(f"{what}: " + ", ".join(f"{n} {v:.1f} dB" for n, v in zip(names, e)))
        if what == "front left":
            margin = e[0] - max(e[1:])
            print(f"  FL over the loudest other channel: {margin:.1f} dB")
            ok &= margin >= 30
        else:
            rear = db(sum(x[4] * x[4] + x[5] * x[5] for x in f))
            fronts = db(sum(x[0] * x[0] + x[1] * x[1] + x[2] * x[2] for x in f))
            print(f"  the rear pair over the fronts: {rear - fronts:.1f} dB")
            ok &= rear - fronts >= 25
    return ok


def aligned(ref_path, rec_path):
    ref, rec = frames(ref_path), frames(rec_path)
    channels = len(ref[0])
    # The first sound of REF, found in REC: the delay.
    first = next(i for i, x in enumerate(ref) if any(abs(v) > 1e-3 for v in x))
    probe = ref[first:first + 64]
    delay = None
    for d in range(0, len(rec) - len(probe)):
        if all(abs(rec[d + k][c] - probe[k][c]) <= 1e-6 for k in range(len(probe)) for c in range(channels)):
            delay = d - first
            break
    if delay is None:
        print(f"{rec_path}: no stretch of {ref_path} found in it")
        return False
    n = min(len(ref), len(rec) - delay)
    worst = max(abs(rec[i + delay][c] - ref[i][c]) for i in range(max(0, -delay), n) for c in range(channels))
    print(f"{rec_path}: {ref_path} delayed by {delay} frames; {n} frames compared, largest difference {worst:.3g}")
    return n >= len(ref) * 9 // 10 and worst <= 1e-6


def main(argv):
    if argv[1] == "separation":
        return 0 if separation(argv[2], argv[3]) else 1
    if argv[1] == "aligned":
        return 0 if aligned(argv[2], argv[3]) else 1
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
