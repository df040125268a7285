#!/usr/bin/env python3
"""The fold-down as a matrix decoder hears it: 5.1 pink noise with the source in
FL, FC, FR, both surrounds and between them, folded by our tool, by ffmpeg's
matrix encoding (aresample=matrix_encoding=2) and by the swh encoder
(LADSPA 1401), each decoded by ffmpeg's `surround` upmixer. Ours must put every
source where it belongs with a separation at least the best of the others' at
FL, FC, FR and the rear, and with the wideband network a source halfway back
must leave Lt and Rt at the same level (within 0.5 dB).
usage: decode_test.py TOOL"""
import atexit
import math
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
import matrix_decode as md  # noqa: E402

tool = os.path.abspath(sys.argv[1])
work = tempfile.mkdtemp(prefix="fold_decode_")
atexit.register(shutil.rmtree, work, True)  # the clips are large: none left behind
os.chdir(work)  # what is written by a relative name stays out of the source tree
peers = {"ffmpeg matrix_encoding=2": md.encode_ffmpeg, "swh 1401": md.encode_swh}
ours = {"ours": md.encode_ours(tool), "ours wideband": md.encode_ours(tool, ["--network", "wideband"])}
rows = {name: md.measure(enc, work) for name, enc in {**peers, **ours}.items()}

print("%-26s" % "separation dB" + "".join("%9s" % p[0] for p in md.POSITIONS) + "   C|S balance")
for name, r in rows.items():
    print("%-26s" % name + "".join("%9s" % md.fmt(r[p[0]][0]) for p in md.POSITIONS) + "%10s" % md.fmt(r["C|S"][1]))

failures = []
for name in ours:
    for pos in ("FL", "C", "FR", "rear S"):
        mine = rows[name][pos][0]
        best = max(rows[p][pos][0] for p in peers)
        if not (mine > 0 and (mine >= best - 0.05 or math.isinf(mine))):
            failures.append(f"{name}: {pos} separation {md.fmt(mine)} dB, best other {md.fmt(best)} dB")
balance = rows["ours wideband"]["C|S"][1]
if abs(balance) > 0.5:
    failures.append(f"wideband: a source halfway back leaves Lt/Rt {balance:+.2f} dB apart")
for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
