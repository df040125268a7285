// The tool reads WAV files with its own portable reader (the Windows build has
// no libsndfile). Natively libsndfile must see the same clips: the same format
// and the same sample bytes, both ways round.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/byte_image.h"
#include "wav/wav_file.h"

using namespace corv;

namespace {

std::string scratch(const char* name) { return std::string(::testing::TempDir()) + "corv_wav_" + name; }

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::vector<uint8_t> readBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(uint8_t(c));
    std::fclose(f);
    return bytes;
}

// What libsndfile makes of a file: format and the raw data bytes.
struct SndView { int channels = 0, rate = 0, subtype = 0; std::vector<uint8_t> raw; };

SndView readWithSndfile(const std::string& path) {
    SndView v;
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
    if (!f) return v;
    v.channels = info.channels;
    v.rate = info.samplerate;
    v.subtype = info.format & SF_FORMAT_SUBMASK;
    const int bytesPerSample = v.subtype == SF_FORMAT_PCM_16 ? 2 : 1;
    v.raw.resize(size_t(info.frames) * size_t(info.channels) * size_t(bytesPerSample));
    EXPECT_EQ(sf_read_raw(f, v.raw.data(), sf_count_t(v.raw.size())), sf_count_t(v.raw.size()));
    sf_close(f);
    return v;
}

WavClip patternClip(int16_t channels, int16_t bits, int32_t rate, int32_t frames) {
    WavClip c;
    c.channels = channels;
    c.bitsPerSample = bits;
    c.sampleRateHz = rate;
    c.data.resize(size_t(frames) * size_t(c.hostFrameBytes()));
    uint32_t state = 12345;  // replayable
    for (uint8_t& b : c.data) {
        state = state * 1103515245u + 12345u;
        b = uint8_t(state >> 24);
    }
    return c;
}

struct Format { int16_t channels, bits; int32_t rate; };
constexpr Format kFormats[] = {{2, 16, 44100}, {1, 16, 48000}, {2, 8, 22050}, {1, 8, 11025}, {2, 16, 8000}};

}  // namespace

TEST(WavReaders, LibsndfileReadsWhatTheToolWrites) {
    for (const Format& f : kFormats) {
        const WavClip clip = patternClip(f.channels, f.bits, f.rate, 3001);
        const std::string path = scratch("ours.wav");
        writeBytes(path, encodeWav(clip));
        const SndView v = readWithSndfile(path);
        EXPECT_EQ(v.channels, f.channels);
        EXPECT_EQ(v.rate, f.rate);
        EXPECT_EQ(v.subtype, f.bits == 16 ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_U8);
        EXPECT_EQ(v.raw, clip.data) << f.channels << " channels, " << f.bits << " bits";
        WavClip back;
        EXPECT_EQ(parseWav(readBytes(path), back), "");
        EXPECT_EQ(back.data, clip.data);
        std::remove(path.c_str());
    }
}

TEST(WavReaders, TheToolReadsWhatLibsndfileWrites) {
    for (const Format& f : kFormats) {
        const WavClip clip = patternClip(f.channels, f.bits, f.rate, 2000);
        const std::string path = scratch("theirs.wav");
        SF_INFO info{};
        info.channels = f.channels;
        info.samplerate = f.rate;
        info.format = SF_FORMAT_WAV | (f.bits == 16 ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_U8);
        SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &info);
        ASSERT_NE(out, nullptr) << sf_strerror(nullptr);
        // libsndfile adds a PEAK chunk and may choose other headers: the reader must walk them.
        sf_command(out, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_TRUE);
        ASSERT_EQ(sf_write_raw(out, clip.data.data(), sf_count_t(clip.data.size())), sf_count_t(clip.data.size()));
        sf_close(out);

        WavClip ours;
        ASSERT_EQ(parseWav(readBytes(path), ours), "") << f.channels << " channels, " << f.bits << " bits";
        EXPECT_EQ(ours.channels, f.channels);
        EXPECT_EQ(ours.bitsPerSample, f.bits);
        EXPECT_EQ(ours.sampleRateHz, f.rate);
        EXPECT_EQ(ours.data, clip.data);
        EXPECT_EQ(readWithSndfile(path).raw, ours.data);
        std::remove(path.c_str());
    }
}

// A file whose sizes lie: a data chunk that says more than the file holds, or
// one that runs past the RIFF header's end, is read as far as the file goes,
// in whole frames, and the header says what was missing; a header cut inside its chunks is refused.
TEST(WavReaders, ADataChunkCutShortIsReadAsFarAsItGoes) {
    const WavClip whole = patternClip(2, 16, 44100, 100);
    struct Case { uint32_t dataSays, riffSays; size_t keep; const char* note; };
    const Case kCases[] = {
        {1u << 20, 0, 0, "the data chunk says 1048576 bytes, the file holds 400: read as far as it goes (1048176 bytes missing)"},
        {400, 0, 44 + 301, "the data chunk says 400 bytes, the file holds 300: read as far as it goes (100 bytes missing)"},
        {400, 36 + 200, 0, "the RIFF header says the file ends at byte 244, its data chunk runs to byte 444: read to the data chunk's end"},
        {400, 36 + 400, 0, ""},
    };
    for (const Case& c : kCases) {
        std::vector<uint8_t> file = encodeWav(whole);
        storeU32(&file[40], c.dataSays);
        if (c.riffSays) storeU32(&file[4], c.riffSays);
        if (c.keep) file.resize(c.keep);
        MemorySource source(file.data(), file.size());
        WavHeader header;
        ASSERT_EQ(readWavHeader(source, header), "") << c.note;
        EXPECT_EQ(header.note, c.note);
        WavClip clip;
        ASSERT_EQ(parseWav(file, clip), "") << c.note;
        const size_t held = std::min<size_t>(file.size() - 44, c.dataSays) / 4 * 4;
        EXPECT_EQ(clip.data, std::vector<uint8_t>(whole.data.begin(), whole.data.begin() + long(held))) << c.note;
    }
    std::vector<uint8_t> file = encodeWav(whole);
    file.resize(30);
    WavClip clip;
    EXPECT_NE(parseWav(file, clip).find("truncated"), std::string::npos);
}
