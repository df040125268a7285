#pragma once
// RIFF/WAV reading and writing for the tool, the same code in the native and
// the Windows build so both see the same bytes.
//
// The header is read from a stream up to the start of the audio, so a clip of
// any length streams through in buffers: plain RIFF, RF64 (sizes in a ds64
// chunk), and a file of unknown length from a pipe (sizes 0xFFFFFFFF), read to
// its end. The format is carried whole (tag, bits, channels, channel mask,
// rate) so that another sample format is a change to the supported set only.
// Every chunk size is checked against the file where its size is known.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace corv {

enum class WavSampleType : uint8_t { pcm, floating };

// The fmt chunk as read. For WAVE_FORMAT_EXTENSIBLE `kind` is the subformat's.
struct WavFormat {
    WavSampleType kind = WavSampleType::pcm;
    bool extensible = false;
    uint16_t channels = 2;
    uint16_t bitsPerSample = 16;  // the container size of one sample
    uint16_t validBits = 0;       // extensible only; 0 when not given
    uint32_t channelMask = 0;     // extensible only; 0 when not given
    uint32_t sampleRateHz = 44100;

    // The fmt chunk's block align: one frame of every channel at the container width.
    uint32_t blockAlignBytes() const { return uint32_t(channels) * ((bitsPerSample + 7u) / 8u); }
};

// What is known before the audio: the format and how much audio follows.
struct WavHeader {
    WavFormat format;
    bool lengthKnown = true;  // false: a stream of unknown length, read to its end
    uint64_t dataBytes = 0;   // the data chunk's length when known
    bool rf64 = false;
    // A fault read past: a data chunk that says more than the file holds (read
    // as far as it goes), or one past the RIFF header's end. "" for none; the
    // command says it as a warning.
    std::string note;
};

// A byte stream the header is read from; the audio follows on the same stream.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to n bytes; fewer only at the end of the stream or on an error.
    virtual size_t read(uint8_t* p, size_t n) = 0;
    // The stream's total length, or -1 for a pipe.
    virtual int64_t size() const { return -1; }
    // Moves to an absolute position; false where the stream cannot seek.
    virtual bool seek(uint64_t) { return false; }
    // Why the last read came short, if not the end ("Input/output error").
    virtual std::string error() const { return {}; }
};

// Reads the header and leaves `source` at the first byte of the audio.
// Returns an empty string on success, otherwise the problem in a few words
// ("not a WAV file: ...", "truncated: ...").
std::string readWavHeader(ByteSource& source, WavHeader& header);

// What `render` takes in all: empty when `format` is one, otherwise
// "unsupported format: ... (supported: ...)". 8 and 16-bit PCM stream through
// the plug-in's render; 24-bit and float clips go through pipeline/stream_clip.h.
constexpr const char* kSupportedWavFormats = "8, 16 or 24-bit PCM or 32-bit float, mono or stereo";
std::string unsupportedReason(const WavFormat& format);
// Why `render` (and the editor page) refuses a clip of `format`, or "": more
// than two channels go to `corvantine fold`, then unsupportedReason.
std::string clipRefusal(const WavFormat& format);
// 8 or 16-bit PCM, mono or stereo: what the plug-in's buffers carry.
bool pluginRenders(const WavFormat& format);

// The header of a canonical file for `dataBytes` of audio: RIFF, a 16-byte PCM
// fmt chunk (an EXTENSIBLE one for more than two channels, a channel mask or
// more than 16 bits; a float tag for float samples), then the data chunk's
// head. Past 4 GiB the header is RF64 with a ds64 chunk. With
// `lengthKnown` false the sizes are 0xFFFFFFFF, as a writer to a pipe leaves them.
std::vector<uint8_t> wavHeaderBytes(const WavFormat& format, uint64_t dataBytes, bool lengthKnown = true);

// A whole clip in memory (tests, the fuzz target, `new --clip`).
struct WavClip {
    int16_t channels = 2;
    int16_t bitsPerSample = 16;
    int32_t sampleRateHz = 44100;
    std::vector<uint8_t> data;  // the data chunk as stored: interleaved, little-endian

    int32_t hostFrameBytes() const { return channels * (bitsPerSample / 8); }  // a frame of the host's clip
    int16_t formatFlags() const;  // kFormatStereo / kFormat16Bit of the host record
};

// What parseWav refuses in a header, before the audio: "" or the problem.
std::string pluginClipProblem(const WavHeader& header);

// Parses a whole WAV file of a format the plug-in renders (8 or 16-bit PCM,
// mono or stereo); the problem in a few words otherwise.
std::string parseWav(const std::vector<uint8_t>& file, WavClip& clip);

// A canonical file: RIFF header, a 16-byte PCM fmt chunk, the data chunk (and
// its pad byte when the data length is odd).
std::vector<uint8_t> encodeWav(const WavClip& clip);

// A ByteSource over bytes in memory.
class MemorySource : public ByteSource {
public:
    MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    size_t read(uint8_t* p, size_t n) override;
    int64_t size() const override { return int64_t(size_); }
    bool seek(uint64_t at) override;
    size_t position() const { return at_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// A ByteSource over an open stdio stream (a file, or standard input).
// A WAV input opened for reading ("-": standard input), or null with the
// problem in a few words ("No such file or directory", "a folder, not a WAV file").
std::FILE* openWavFile(const std::string& path, std::string& problem);

class FileSource : public ByteSource {
public:
    explicit FileSource(std::FILE* f);
    size_t read(uint8_t* p, size_t n) override;
    int64_t size() const override { return size_; }
    bool seek(uint64_t at) override;
    std::string error() const override { return error_; }

private:
    std::FILE* f_;
    int64_t size_ = -1;
    std::string error_;
};

}  // namespace corv
