#!/usr/bin/env python3
"""Writes the WAV fixtures of the command-line tests into a folder.

Every clip is generated here, deterministically, so a failure replays exactly:
good clips of each supported format, and broken ones that the tool must refuse.
"""
import math
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from wavfile import chunk, fmt, riff  # noqa: E402


def samples(frames, channels, bits, seed):
    """A sweep in the left channel and a slower tone in the right, plus a little noise."""
    state = seed
    out = bytearray()
    for n in range(frames):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        noise = (state / 0x7FFFFFFF - 0.5) * 0.05
        left = 0.6 * math.sin(2 * math.pi * (200 + n * 0.05) * n / 44100.0) + noise
        right = 0.4 * math.sin(2 * math.pi * 330 * n / 44100.0) - noise
        for v in (left, right)[:channels]:
            if bits == 16:
                out += struct.pack("<h", max(-32768, min(32767, int(v * 32767))))
            else:
                out += struct.pack("<B", max(0, min(255, int(v * 127) + 128)))
    return bytes(out)


def twin(mono, width):
    return b"".join(mono[i:i + width] * 2 for i in range(0, len(mono), width))


def wav(channels, rate, bits, frames, seed=1):
    return riff([fmt(channels, rate, bits), chunk(b"data", samples(frames, channels, bits, seed))])


def main(folder):
    os.makedirs(folder, exist_ok=True)
    files = {
        # Good clips.
        "stereo16.wav": wav(2, 44100, 16, 22050),
        "stereo8.wav": wav(2, 22050, 8, 11025, seed=2),
        "mono16.wav": wav(1, 44100, 16, 4410, seed=3),
        "mono8.wav": wav(1, 11025, 8, 1103, seed=4),
        # The stereo clip the tool renders for each mono one: both channels the mono samples.
        "mono16_twin.wav": riff([fmt(2, 44100, 16), chunk(b"data", twin(samples(4410, 1, 16, 3), 2))]),
        "mono8_twin.wav": riff([fmt(2, 11025, 8), chunk(b"data", twin(samples(1103, 1, 8, 4), 1))]),
        # A full-scale square wave, loud enough to clip with raised levels.
        "square16.wav": riff([fmt(2, 44100, 16), chunk(b"data", (struct.pack("<h", 32767) * 2 * 50 + struct.pack("<h", -32768) * 2 * 50) * 44)]),
        "stereo16_48k.wav": wav(2, 48000, 16, 4800, seed=5),
        "stereo16_8k.wav": wav(2, 8000, 16, 800, seed=6),
        # High rates, where the tool's derived sets and the DLL's 44.1 kHz set part.
        "stereo16_96k.wav": wav(2, 96000, 16, 9600, seed=12),
        "stereo8_88k.wav": wav(2, 88200, 8, 8820, seed=13),
        # A trailing part of a frame, and an odd data length with its pad byte.
        "stereo16_partial.wav": riff([fmt(2, 44100, 16), chunk(b"data", samples(3001, 2, 16, 8) + b"\x11\x22")]),
        "stereo8_odd.wav": riff([fmt(2, 22050, 8), chunk(b"data", samples(3001, 2, 8, 9) + b"\x33")]),
        # Extra chunks, an odd-length one among them, and fmt after LIST.
        "stereo16_chunks.wav": riff([chunk(b"LIST", b"INFOISFT\x05\0\0\0test\0"), fmt(2, 44100, 16),
                                      chunk(b"fact", b"\1\2\3"), chunk(b"data", samples(3000, 2, 16, 7))]),
        # Broken or unsupported.
        "text.wav": b"this is not a sound file\n",
        "empty.wav": b"",
        "riff_size_lies.wav": wav(2, 44100, 16, 1000)[:-1000],  # cut short of what RIFF says
        "data_size_lies.wav": riff([fmt(2, 44100, 16), chunk(b"data", samples(100, 2, 16, 1), size=1 << 20)]),
        "fmt_size_lies.wav": riff([b"fmt " + struct.pack("<I", 400) + fmt(2, 44100, 16)[8:]]),
        "pcm32.wav": riff([fmt(2, 44100, 32), chunk(b"data", b"\0" * 800)]),
        "float64.wav": riff([fmt(2, 44100, 64, tag=3), chunk(b"data", b"\0" * 1600)]),
        "six_channels.wav": riff([fmt(6, 44100, 16), chunk(b"data", b"\0" * 1200)]),
        "no_data.wav": riff([fmt(2, 44100, 16)]),
        "bad_align.wav": riff([fmt(2, 44100, 16, block_align=3), chunk(b"data", b"\0" * 400)]),
    }
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    if sys.argv[1] == "--long":  # fixtures.py --long FILE FRAMES: a longer stereo clip
        with open(sys.argv[2], "wb") as f:
            f.write(wav(2, 44100, 16, int(sys.argv[3]), seed=11))
    else:
        main(sys.argv[1])
