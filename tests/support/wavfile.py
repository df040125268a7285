"""The tests' one WAV module (standard library only): files written here so
every case replays, and read back whatever the tool or a host wrote.

Sample kinds: "8" (unsigned), "16", "24" (PCM) and "float" (32-bit), values at
full scale 1.0 (16-bit s is s / 32768, so integer samples pass through exactly).
"""
import array
import struct

GUID_TAIL = bytes([0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71])
KINDS = {"8": (1, 1), "16": (1, 2), "24": (1, 3), "float": (3, 4)}  # kind: (format tag, bytes a sample)


def chunk(cid, payload, size=None):
    """A chunk with its pad byte; `size` states another length than the payload's."""
    pad = b"\0" if len(payload) % 2 else b""
    return cid + struct.pack("<I", len(payload) if size is None else size) + payload + pad


def riff(chunks, riff_size=None):
    body = b"WAVE" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body) if riff_size is None else riff_size) + body


def fmt(channels, rate, bits, tag=1, block_align=None, mask=None):
    """The fmt chunk; with a mask, WAVE_FORMAT_EXTENSIBLE around `tag`."""
    align = channels * bits // 8 if block_align is None else block_align
    head = struct.pack("<HHIIHH", 0xFFFE if mask is not None else tag, channels, rate, rate * align, align, bits)
    if mask is not None:
        head += struct.pack("<HHIH", 22, bits, mask, tag) + GUID_TAIL
    return chunk(b"fmt ", head)


def header(channels, rate, bits, data_bytes, tag=1):
    """A plain 44-byte header stating `data_bytes` of audio (for sparse or streamed files)."""
    return (b"RIFF" + struct.pack("<I", 36 + data_bytes) + b"WAVE" + fmt(channels, rate, bits, tag) +
            b"data" + struct.pack("<I", data_bytes))


def pack_samples(kind, values):
    out = bytearray()
    for v in values:
        if kind == "float":
            out += struct.pack("<f", v)
        elif kind == "16":
            out += struct.pack("<h", max(-32768, min(32767, int(round(v * 32768)))))
        elif kind == "24":
            out += struct.pack("<i", max(-8388608, min(8388607, int(round(v * 8388608)))))[:3]
        else:
            out += bytes([max(0, min(255, int(round(v * 128)) + 128))])
    return bytes(out)


def unpack_samples(kind, data):
    if kind == "float":
        return list(struct.unpack("<%df" % (len(data) // 4), data[:len(data) // 4 * 4]))
    if kind == "16":
        return [s / 32768 for s in struct.unpack("<%dh" % (len(data) // 2), data[:len(data) // 2 * 2])]
    if kind == "24":
        return [int.from_bytes(data[i:i + 3], "little", signed=True) / 8388608 for i in range(0, len(data) - 2, 3)]
    return [(b - 128) / 128 for b in data]


def wav(frames, kind="16", rate=44100, mask=None):
    """The bytes of a WAV file; frames: tuples, one value a channel (full scale 1.0)."""
    tag, width = KINDS[kind]
    return riff([fmt(len(frames[0]), rate, 8 * width, tag, mask=mask),
                 chunk(b"data", pack_samples(kind, [v for f in frames for v in f]))])


def write(path, frames, kind="16", rate=44100, mask=None):
    with open(path, "wb") as f:
        f.write(wav(frames, kind, rate, mask))


def chunks(raw):
    """The chunks of a RIFF/WAVE file's bytes: {id: payload}, the data chunk cut to what is there."""
    if raw[:4] not in (b"RIFF", b"RF64") or raw[8:12] != b"WAVE":
        raise ValueError("not a WAV file")
    at, found = 12, {}
    while at + 8 <= len(raw):
        cid, size = raw[at:at + 4], struct.unpack("<I", raw[at + 4:at + 8])[0]
        if cid == b"data" and size == 0xFFFFFFFF:
            size = len(raw) - at - 8  # a stream's unknown length
        found.setdefault(cid, raw[at + 8:at + 8 + size])
        at += 8 + size + (size & 1)
    return found


def read(path):
    """(kind, channels, rate, mask or None, frames as lists of floats)."""
    found = chunks(open(path, "rb").read())
    tag, channels, rate, _, _, bits = struct.unpack("<HHIIHH", found[b"fmt "][:16])
    mask = None
    if tag == 0xFFFE:
        mask, tag = struct.unpack("<IH", found[b"fmt "][20:26])
    kind = "float" if tag == 3 else str(bits)
    values = unpack_samples(kind, found[b"data"])
    return kind, channels, rate, mask, [values[i:i + channels] for i in range(0, len(values), channels)]


def read_interleaved(path):
    """(channels, samples interleaved, kind): 16-bit PCM as integers ("int16"),
    32-bit float as floats; a .raw file is stereo float32."""
    data = open(path, "rb").read()
    if path.endswith(".raw"):
        a = array.array("f")
        a.frombytes(data[:len(data) // 4 * 4])
        return 2, a, "float"
    found = chunks(data)
    tag, channels, _, _, _, bits = struct.unpack("<HHIIHH", found[b"fmt "][:16])
    if tag == 0xFFFE:
        tag = struct.unpack("<H", found[b"fmt "][24:26])[0]
    if (tag, bits) not in ((3, 32), (1, 16)):
        raise ValueError(f"format {tag}/{bits} bits is not read here")
    a = array.array("f" if tag == 3 else "h")
    body = found[b"data"]
    a.frombytes(body[:len(body) // a.itemsize * a.itemsize])
    return channels, a, "float" if tag == 3 else "int16"
