"""Encoders of a 5.1 mix to Lt/Rt, all decoded by ffmpeg's `surround` upmixer
(5.0 out), and the separation each leaves per source position: the level of
the source's own channel(s) (the strongest of them) minus the strongest other
channel, in dB. Shared by the fold-down's decode test and its benchmark."""

import math
import os
import re
import subprocess

RATE = 48000

# Where the source sits in the 5.1 file (ffmpeg pan expressions on mono pink
# noise) and which decoded 5.0 channels count as its own.
POSITIONS = [
    ("FL", "FL=c0", ["FL"]),
    ("C", "FC=c0", ["FC"]),
    ("FR", "FR=c0", ["FR"]),
    ("L|C", "FL=0.707*c0|FC=0.707*c0", ["FL", "FC"]),
    ("rear S", "BL=0.707*c0|BR=0.707*c0", ["BL", "BR"]),
    ("C|S", "FC=0.707*c0|BL=0.5*c0|BR=0.5*c0", ["FC", "BL", "BR"]),
]
DECODED = ["FL", "FR", "FC", "BL", "BR"]


def run(cmd):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def ffmpeg(*args):
    run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", *args])


def make_source(path, pan, seconds, codec="pcm_s24le"):
    """A 48 kHz 5.1 WAV (channel mask 0x3F) with pink noise where `pan` puts it."""
    ffmpeg("-f", "lavfi", "-i",
           f"anoisesrc=color=pink:sample_rate={RATE}:duration={seconds}:seed=1:amplitude=0.3",
           "-af", f"pan=5.1|{pan}", "-c:a", codec, path)


def channel_rms_db(path, pre=""):
    """RMS level in dB of each channel of `path`, after the filter chain `pre`."""
    chain = (pre + "," if pre else "") + "astats=measure_overall=none:measure_perchannel=RMS_level"
    out = subprocess.run(["ffmpeg", "-hide_banner", "-i", path, "-af", chain, "-f", "null", "-"],
                         check=True, capture_output=True, text=True).stderr
    levels = [float(v) for v in re.findall(r"RMS level dB: (-?inf|-?[0-9.]+)", out)]
    return levels


def decoded_levels(ltrt):
    return dict(zip(DECODED, channel_rms_db(ltrt, "surround=chl_out=5.0")))


def separation(levels, own):
    mine = max(levels[c] for c in own)
    others = max(levels[c] for c in DECODED if c not in own)
    return mine - others


def balance_db(ltrt):
    lt, rt = channel_rms_db(ltrt)
    return lt - rt


# The encoders: each takes a 5.1 WAV and writes a stereo Lt/Rt WAV.
def encode_ours(tool, extra=()):
    def encode(src, dst):
        run([tool, "fold", src, dst, "--quiet", *extra])
    return encode


def encode_ffmpeg(src, dst):
    ffmpeg("-i", src, "-af", "aresample=matrix_encoding=2:ochl=stereo", "-c:a", "pcm_s24le", dst)


def encode_swh(src, dst):
    # The swh encoder takes L, R, C, S: the surrounds folded to S as ours does.
    ffmpeg("-i", src, "-af",
           "pan=4.0|c0=FL|c1=FR|c2=FC|c3=0.707*BL+0.707*BR,ladspa=file=surround_encoder_1401:p=surroundEncoder",
           "-c:a", "pcm_s24le", dst)


def measure(encode, workdir, seconds=4):
    """Separation per position and the Lt/Rt balance of each, for one encoder."""
    rows = {}
    for name, pan, own in POSITIONS:
        src = os.path.join(workdir, "src_" + re.sub(r"[^A-Za-z]", "_", name) + ".wav")
        if not os.path.exists(src):
            make_source(src, pan, seconds)
        dst = src.replace("src_", "enc_")
        encode(src, dst)
        levels = decoded_levels(dst)
        rows[name] = (separation(levels, own), balance_db(dst))
    return rows


def fmt(v):
    return "inf" if math.isinf(v) else f"{v:+.1f}"
