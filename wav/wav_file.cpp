#include "wav/wav_file.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "core/byte_image.h"
#include "core/host_record.h"

namespace corv {

namespace {

constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagFloat = 3;
constexpr uint16_t kTagExtensible = 0xFFFE;
constexpr uint32_t kUnknownSize = 0xFFFFFFFFu;
constexpr uint64_t kNoEnd = ~uint64_t(0);
// The tail of every KSDATAFORMAT_SUBTYPE GUID; its first two bytes carry the format tag.
constexpr uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                   0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

bool idIs(const uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

std::string chunkName(const uint8_t* p) {
    std::string s;
    for (int i = 0; i < 4; ++i) s += (p[i] >= 32 && p[i] < 127) ? char(p[i]) : '?';
    return s;
}

std::string unsupported(const std::string& what) {
    return "unsupported format: " + what + " (supported: " + kSupportedWavFormats + ")";
}

uint64_t loadU64(const uint8_t* p) { return uint64_t(loadU32(p)) | (uint64_t(loadU32(p + 4)) << 32); }
void storeU64(uint8_t* p, uint64_t v) {
    storeU32(p, uint32_t(v));
    storeU32(p + 4, uint32_t(v >> 32));
}

// The stream as the header reader walks it: a position and reads that must be whole.
struct Walker {
    ByteSource& source;
    uint64_t at = 0;

    bool readExact(uint8_t* p, size_t n) {
        size_t got = 0;
        while (got < n) {
            const size_t r = source.read(p + got, n - got);
            if (r == 0) break;
            got += r;
        }
        at += got;
        return got == n;
    }
    bool skip(uint64_t n) {
        if (n == 0) return true;
        if (source.size() >= 0 && source.seek(at + n)) {
            at += n;
            return true;
        }
        uint8_t scratch[1 << 14];
        while (n > 0) {
            const size_t piece = n < sizeof scratch ? size_t(n) : sizeof scratch;
            if (!readExact(scratch, piece)) return false;
            n -= piece;
        }
        return true;
    }
};

std::string parseFormat(const uint8_t* f, uint32_t chunkBytes, WavFormat& format) {
    uint16_t tag = loadU16(f);
    format.channels = loadU16(f + 2);
    format.sampleRateHz = loadU32(f + 4);
    const uint16_t blockAlign = loadU16(f + 12);
    format.bitsPerSample = loadU16(f + 14);
    format.extensible = tag == kTagExtensible;
    if (format.extensible) {
        if (chunkBytes < 40) return "extensible fmt chunk of " + std::to_string(chunkBytes) + " bytes is too short";
        format.validBits = loadU16(f + 18);
        format.channelMask = loadU32(f + 20);
        if (std::memcmp(f + 26, kGuidTail, sizeof kGuidTail) != 0)
            return unsupported("a sample format other than PCM or float");
        tag = loadU16(f + 24);
    }
    if (tag == kTagFloat) format.kind = WavSampleType::floating;
    else if (tag == kTagPcm) format.kind = WavSampleType::pcm;
    else return unsupported("sample format " + std::to_string(tag));
    if (format.kind == WavSampleType::floating && format.bitsPerSample != 32 && format.bitsPerSample != 64)
        return unsupported(std::to_string(format.bitsPerSample) + "-bit float samples");
    if (format.channels == 0) return "the fmt chunk says 0 channels";
    if (format.bitsPerSample == 0) return "the fmt chunk says 0 bits per sample";
    if (blockAlign != format.blockAlignBytes())
        return "the fmt chunk's block align " + std::to_string(blockAlign) + " does not match " +
               std::to_string(format.channels) + " channels of " + std::to_string(format.bitsPerSample) + " bits";
    if (format.sampleRateHz == 0 || format.sampleRateHz > uint32_t(INT32_MAX))
        return "sample rate " + std::to_string(format.sampleRateHz) + " Hz is out of range";
    return {};
}

}  // namespace

namespace {

// One walk through a header's chunks up to the audio: the RIFF's bounds and
// what has been found so far.
struct HeaderWalk {
    Walker w;
    WavHeader& header;
    int64_t size;                // the source's length, -1 for a pipe
    uint32_t riffSize = 0;
    uint64_t riffEnd = kNoEnd;   // where the RIFF header says the chunks end
    uint64_t ds64Data = 0;       // RF64: the data chunk's length
    uint64_t dataAt = 0;
    bool haveFormat = false, haveData = false, audioHere = false;

    // Where the chunks end as the file holds them: a RIFF size beyond the file
    // is read to the file's end (the data chunk then says what is missing).
    std::string setRiffEnd(uint64_t end) {
        if (end < 12) return "not a WAV file (RIFF size " + std::to_string(end - 8) + " is too small)";
        riffEnd = size >= 0 && end > uint64_t(size) ? uint64_t(size) : end;
        return {};
    }

    std::string readRiff() {
        uint8_t head[12];
        if (!w.readExact(head, 12) || !(idIs(head, "RIFF") || idIs(head, "RF64")) || !idIs(head + 8, "WAVE"))
            return "not a WAV file (no RIFF/WAVE header)";
        header = WavHeader{};
        header.rf64 = idIs(head, "RF64");
        riffSize = loadU32(head + 4);
        if (riffSize != kUnknownSize) return setRiffEnd(8 + uint64_t(riffSize));
        if (size >= 0 && !header.rf64) riffEnd = uint64_t(size);  // a writer that never filled in its sizes
        return {};
    }

    std::string readDs64(uint64_t chunkBytes) {
        if (chunkBytes < 28) return "ds64 chunk of " + std::to_string(chunkBytes) + " bytes is too short";
        uint8_t d[28];
        if (!w.readExact(d, 28)) return "truncated: the file ends inside the ds64 chunk";
        if (riffSize == kUnknownSize) {
            const std::string problem = setRiffEnd(8 + loadU64(d));
            if (!problem.empty()) return problem;
        }
        ds64Data = loadU64(d + 8);
        return w.skip(chunkBytes - 28) ? "" : "truncated: the file ends inside the ds64 chunk";
    }

    std::string readFormat(uint64_t chunkBytes) {
        if (haveFormat) return "two fmt chunks";
        if (chunkBytes < 16) return "fmt chunk of " + std::to_string(chunkBytes) + " bytes is too short";
        uint8_t f[40] = {};
        const size_t take = chunkBytes < 40 ? size_t(chunkBytes) : 40;
        if (!w.readExact(f, take)) return "truncated: the file ends inside the fmt chunk";
        const std::string problem = parseFormat(f, uint32_t(chunkBytes), header.format);
        if (!problem.empty()) return problem;
        haveFormat = true;
        return w.skip(chunkBytes - take) ? "" : "truncated: the file ends inside the fmt chunk";
    }

    // The data chunk as the file holds it: one that says more than the file
    // has is read as far as it goes, with a note of what is missing, as other
    // readers take it. Sets audioHere once the format is known too.
    std::string takeData(uint64_t body, uint64_t chunkBytes, bool toEnd) {
        if (haveData) return "two data chunks";
        haveData = true;
        if (!toEnd && size >= 0 && body + chunkBytes > uint64_t(size)) {
            const uint64_t frame = haveFormat ? header.format.blockAlignBytes() : 1;
            const uint64_t held = (uint64_t(size) - body) / frame * frame;  // whole frames
            header.note = "the data chunk says " + std::to_string(chunkBytes) + " bytes, the file holds " +
                          std::to_string(held) + ": read as far as it goes (" + std::to_string(chunkBytes - held) +
                          " bytes missing)";
            chunkBytes = held;
        } else if (!toEnd && riffEnd != kNoEnd && body + chunkBytes > riffEnd) {
            header.note = "the RIFF header says the file ends at byte " + std::to_string(riffEnd) +
                          ", its data chunk runs to byte " + std::to_string(body + chunkBytes) +
                          ": read to the data chunk's end";
        }
        header.lengthKnown = !toEnd;
        header.dataBytes = toEnd ? 0 : chunkBytes;
        dataAt = body;
        audioHere = haveFormat;
        if (audioHere) return {};
        if (toEnd || !w.source.seek(body + chunkBytes + (chunkBytes & 1u)))
            return "the data chunk comes before the fmt chunk, and the input cannot seek back to it "
                   "(give the file itself, not a pipe)";
        w.at = body + chunkBytes + (chunkBytes & 1u);
        return {};
    }

    // One chunk, which must end by `limit`; `more` false once the chunks end.
    std::string next(uint64_t limit, bool& more) {
        uint8_t chunk[8];
        const uint64_t chunkAt = w.at;
        if (!w.readExact(chunk, 8)) {
            more = false;
            return riffEnd == kNoEnd && w.at == chunkAt ? "" : "truncated: the file ends inside a chunk header";
        }
        uint64_t chunkBytes = loadU32(chunk + 4);
        const uint64_t body = w.at;
        const bool isData = idIs(chunk, "data");
        const bool toEnd = isData && chunkBytes == kUnknownSize && !header.rf64 && size < 0;
        if (isData && chunkBytes == kUnknownSize && !toEnd)
            chunkBytes = header.rf64 ? ds64Data : (riffEnd == kNoEnd ? uint64_t(size) : riffEnd) - body;
        if (isData) return takeData(body, chunkBytes, toEnd);
        if (limit != kNoEnd && body + chunkBytes > limit)
            return "truncated: chunk '" + chunkName(chunk) + "' says " + std::to_string(chunkBytes) + " bytes, only " +
                   std::to_string(limit - body) + " follow";
        std::string problem;
        if (idIs(chunk, "ds64") && header.rf64 && chunkAt == 12) problem = readDs64(chunkBytes);
        else if (idIs(chunk, "fmt ")) problem = readFormat(chunkBytes);
        else if (!w.skip(chunkBytes))
            problem = "truncated: chunk '" + chunkName(chunk) + "' says " + std::to_string(chunkBytes) +
                      " bytes, the stream ends before";
        if (problem.empty() && (chunkBytes & 1u) && !w.skip(1)) more = false;  // chunks are padded to even lengths
        return problem;
    }
};

}  // namespace

std::string readWavHeader(ByteSource& source, WavHeader& header) {
    HeaderWalk walk{Walker{source}, header, source.size()};
    std::string problem = walk.readRiff();
    // The chunks up to the RIFF's end; past it (a RIFF size smaller than the
    // file) while no data chunk has been found.
    for (bool more = true; problem.empty() && more && !walk.audioHere;) {
        const uint64_t end = walk.riffEnd == kNoEnd || walk.haveData || walk.size < 0 ? walk.riffEnd : uint64_t(walk.size);
        if (end != kNoEnd && walk.w.at + 8 > end) break;
        problem = walk.next(end, more);
    }
    if (!problem.empty() || walk.audioHere) return problem;
    if (!walk.haveFormat) return "not a WAV file (no fmt chunk)";
    if (!walk.haveData) return "no data chunk";
    if (!source.seek(walk.dataAt)) return "cannot seek back to the data chunk";
    return {};
}

std::string clipRefusal(const WavFormat& f) {
    if (f.channels > 2)
        return std::to_string(f.channels) +
               " channels: fold a surround mix with 'corvantine fold' (see corvantine fold --help)";
    return unsupportedReason(f);
}

std::string unsupportedReason(const WavFormat& f) {
    if (f.kind == WavSampleType::floating && f.bitsPerSample != 32)
        return unsupported(std::to_string(f.bitsPerSample) + "-bit float samples");
    if (f.kind == WavSampleType::pcm && f.bitsPerSample != 8 && f.bitsPerSample != 16 && f.bitsPerSample != 24)
        return unsupported(std::to_string(f.bitsPerSample) + "-bit samples");
    if (f.channels > 2) return unsupported(std::to_string(f.channels) + " channels");
    return {};
}

bool pluginRenders(const WavFormat& f) {
    return f.kind == WavSampleType::pcm && (f.bitsPerSample == 8 || f.bitsPerSample == 16) && f.channels <= 2;
}

std::vector<uint8_t> wavHeaderBytes(const WavFormat& f, uint64_t dataBytes, bool lengthKnown) {
    const bool extensible = f.extensible || f.channels > 2 || f.channelMask != 0 || f.bitsPerSample > 16;
    const uint32_t fmtBytes = extensible ? 40 : (f.kind == WavSampleType::floating ? 18 : 16);
    const uint64_t pad = dataBytes & 1u;
    const uint64_t riffBody = 4 + 8 + fmtBytes + 8 + dataBytes + pad;
    const bool rf64 = lengthKnown && riffBody > 0xFFFFFFFEull;
    std::vector<uint8_t> out;
    auto put = [&](const void* p, size_t n) {
        const size_t at = out.size();
        out.resize(at + n);
        std::memcpy(out.data() + at, p, n);
    };
    auto put16 = [&](uint16_t v) {
        uint8_t b[2];
        storeU16(b, v);
        put(b, 2);
    };
    auto put32 = [&](uint32_t v) {
        uint8_t b[4];
        storeU32(b, v);
        put(b, 4);
    };
    put(rf64 ? "RF64" : "RIFF", 4);
    put32(!lengthKnown || rf64 ? kUnknownSize : uint32_t(riffBody + (rf64 ? 36 : 0)));
    put("WAVE", 4);
    if (rf64) {
        put("ds64", 4);
        put32(28);
        uint8_t d[28] = {};
        storeU64(d, riffBody + 36);
        storeU64(d + 8, dataBytes);
        storeU64(d + 16, f.blockAlignBytes() ? dataBytes / f.blockAlignBytes() : 0);
        put(d, 28);
    }
    put("fmt ", 4);
    put32(fmtBytes);
    const uint16_t tag = f.kind == WavSampleType::floating ? kTagFloat : kTagPcm;
    put16(extensible ? kTagExtensible : tag);
    put16(f.channels);
    put32(f.sampleRateHz);
    put32(f.sampleRateHz * f.blockAlignBytes());
    put16(uint16_t(f.blockAlignBytes()));
    put16(f.bitsPerSample);
    if (extensible) {
        put16(22);
        put16(f.validBits ? f.validBits : f.bitsPerSample);
        put32(f.channelMask);
        put16(tag);
        put(kGuidTail, sizeof kGuidTail);
    } else if (fmtBytes == 18) {
        put16(0);
    }
    put("data", 4);
    put32(!lengthKnown || rf64 ? kUnknownSize : uint32_t(dataBytes));
    return out;
}

int16_t WavClip::formatFlags() const {
    int16_t flags = 0;
    if (channels == 2) flags |= kFormatStereo;
    if (bitsPerSample == 16) flags |= kFormat16Bit;
    return flags;
}

std::string pluginClipProblem(const WavHeader& header) {
    const std::string problem = unsupportedReason(header.format);
    if (!problem.empty()) return problem;
    if (!pluginRenders(header.format))
        return "unsupported format: " + std::string(header.format.kind == WavSampleType::floating ? "float" : "24-bit") +
               " samples (supported here: 8 or 16-bit PCM, mono or stereo)";
    if (header.dataBytes > uint64_t(INT32_MAX))
        return "data chunk of " + std::to_string(header.dataBytes) + " bytes is too long";
    return {};
}

std::string parseWav(const std::vector<uint8_t>& file, WavClip& clip) {
    MemorySource source(file.data(), file.size());
    WavHeader header;
    std::string problem = readWavHeader(source, header);
    if (problem.empty()) problem = pluginClipProblem(header);
    if (!problem.empty()) return problem;
    clip.channels = int16_t(header.format.channels);
    clip.bitsPerSample = int16_t(header.format.bitsPerSample);
    clip.sampleRateHz = int32_t(header.format.sampleRateHz);
    // Checked before the buffer is made: an RF64 ds64 chunk may claim gigabytes.
    if (header.dataBytes > file.size() - source.position()) return "truncated: the data chunk";
    clip.data.resize(size_t(header.dataBytes));
    if (source.read(clip.data.data(), clip.data.size()) != clip.data.size()) return "truncated: the data chunk";
    return {};
}

std::vector<uint8_t> encodeWav(const WavClip& clip) {
    WavFormat f;
    f.channels = uint16_t(clip.channels);
    f.bitsPerSample = uint16_t(clip.bitsPerSample);
    f.sampleRateHz = uint32_t(clip.sampleRateHz);
    std::vector<uint8_t> out = wavHeaderBytes(f, clip.data.size());
    out.insert(out.end(), clip.data.begin(), clip.data.end());
    if (clip.data.size() & 1u) out.push_back(0);
    return out;
}

size_t MemorySource::read(uint8_t* p, size_t n) {
    const size_t left = size_ - at_;
    const size_t take = n < left ? n : left;
    if (take) std::memcpy(p, data_ + at_, take);
    at_ += take;
    return take;
}

bool MemorySource::seek(uint64_t at) {
    if (at > size_) return false;
    at_ = size_t(at);
    return true;
}

std::FILE* openWavFile(const std::string& path, std::string& problem) {
    if (path == "-") return stdin;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    struct stat st;
    if (!f) {
        // Windows refuses to open a folder ("Permission denied"); say what it is instead.
        int openError = errno;
        problem = stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? "a folder, not a WAV file"
                                                                      : std::strerror(openError);
        return nullptr;
    }
    if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(f);
        problem = "a folder, not a WAV file";
        return nullptr;
    }
    return f;
}

FileSource::FileSource(std::FILE* f) : f_(f) {
#ifdef _WIN32
    struct _stat64 st;
    if (_fstat64(_fileno(f), &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG) size_ = int64_t(st.st_size);
#else
    struct stat st;
    if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode)) size_ = int64_t(st.st_size);
#endif
}

size_t FileSource::read(uint8_t* p, size_t n) {
    size_t got = 0;
    while (got < n) {
        const size_t r = std::fread(p + got, 1, n - got, f_);
        if (r == 0) {
            if (std::ferror(f_)) error_ = std::strerror(errno);
            break;
        }
        got += r;
    }
    return got;
}

bool FileSource::seek(uint64_t at) {
    if (size_ < 0) return false;
#ifdef _WIN32
    return _fseeki64(f_, int64_t(at), SEEK_SET) == 0;
#else
    return fseeko(f_, off_t(at), SEEK_SET) == 0;
#endif
}

}  // namespace corv
