// Renders of known paths, analysed back: the heard positions lie near the
// intended ones. The clips are pink noise of another seed and generator than
// the calibration's, rendered through the render entry as the tool does.
#include "analysis/field_analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/byte_image.h"
#include "core/settings_block.h"
#include "render/block_setup.h"
#include "render/render_buffer.h"

using namespace corv;

namespace {

constexpr int16_t kStereo16 = kFormatStereo | kFormat16Bit;
constexpr int32_t kBufferBytes = 16384;

// Pink-ish noise unlike the calibration's: another generator (xorshift), the
// sum of four octave-spaced one-pole low-passes.
std::vector<int16_t> programme(int32_t frames, uint32_t seed) {
    std::vector<int16_t> s(static_cast<size_t>(frames));
    double p[4] = {0, 0, 0, 0};
    for (int16_t& v : s) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        const double white = double(seed) / 4294967296.0 * 2 - 1;
        const double k[4] = {0.995, 0.98, 0.9, 0.5};
        double sum = 0;
        for (int i = 0; i < 4; ++i) {
            p[i] = k[i] * p[i] + (1 - k[i]) * white * (1 << (2 * i));
            sum += p[i];
        }
        v = int16_t(std::lrint(std::max(-32768.0, std::min(32767.0, sum * 300))));
    }
    return s;
}

struct Render {
    std::vector<uint8_t> block;     // as given, before the render
    std::vector<FieldWindow> windows;
    std::vector<double> ix, iy;     // intended, per window
};

// Renders `seconds` of programme along the block's path and analyses the result.
Render renderAndAnalyse(std::vector<uint8_t> block, double seconds, int32_t rateHz = 44100) {
    Render r;
    r.block = block;
    const int32_t frames = int32_t(seconds * rateHz);
    const std::vector<int16_t> mono = programme(frames, 12345u);
    std::vector<uint8_t> audio(size_t(frames) * 4);
    for (int32_t i = 0; i < frames; ++i) {
        storeI16(audio.data() + 4 * i, mono[size_t(i)]);
        storeI16(audio.data() + 4 * i + 2, mono[size_t(i)]);
    }
    for (int32_t offset = 0; offset < int32_t(audio.size()); offset += kBufferBytes) {
        renderBuffer(bufferCall(block.data(), audio.data() + offset, audio.data() + offset, offset,
                                std::min<int32_t>(kBufferBytes, int32_t(audio.size()) - offset),
                                {int32_t(audio.size()), kStereo16, rateHz}));
    }
    WindowMeter meter(rateHz);
    std::vector<float> lt(static_cast<size_t>(frames)), rt(static_cast<size_t>(frames));
    for (int32_t i = 0; i < frames; ++i) {
        lt[size_t(i)] = float(loadI16(audio.data() + 4 * i) / 32768.0);
        rt[size_t(i)] = float(loadI16(audio.data() + 4 * i + 2) / 32768.0);
    }
    meter.push(lt.data(), rt.data(), frames);
    r.windows = meter.finish();
    placeWindows(calibrateField(r.block.data(), rateHz), r.windows);

    intendedPositions(r.block.data(), rateHz, kStereo16, kBufferBytes, r.windows, r.ix, r.iy);
    return r;
}

std::vector<uint8_t> blockWith(std::initializer_list<std::pair<int16_t, int16_t>> points, int32_t framesEach,
                               int32_t rateHz = 44100) {
    std::vector<uint8_t> b = newSettingsBlock(kStereo16);
    set(b.data(), block::sampleRate, rateHz);
    int32_t i = 0;
    for (const auto& p : points) {
        setPathX(b.data(), i, p.first);
        setPathY(b.data(), i, p.second);
        setPathTime(b.data(), i, (i + 1) * framesEach);
        ++i;
    }
    set(b.data(), block::pointCount, int16_t(i));
    setPathX(b.data(), i, (points.end() - 1)->first);
    setPathY(b.data(), i, (points.end() - 1)->second);
    setPathTime(b.data(), i, 0);
    return b;
}

// A path of `n` points from (x0, y0) to (x1, y1), spread evenly over `frames`.
std::vector<uint8_t> sweep(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int32_t n, int32_t frames) {
    std::vector<uint8_t> b = newSettingsBlock(kStereo16);
    set(b.data(), block::sampleRate, 44100);
    for (int32_t i = 0; i < n; ++i) {
        setPathX(b.data(), i, int16_t(x0 + (x1 - x0) * i / (n - 1)));
        setPathY(b.data(), i, int16_t(y0 + (y1 - y0) * i / (n - 1)));
        setPathTime(b.data(), i, 1 + i * (frames / n));
    }
    setPathX(b.data(), n, x1);
    setPathY(b.data(), n, y1);
    setPathTime(b.data(), n, 0);
    set(b.data(), block::pointCount, int16_t(n));
    return b;
}

// Distances of the heard positions from the intended ones, windows that moved
// less than a step of the path (a held stretch) only when `heldOnly`.
std::vector<double> distances(const Render& r) {
    std::vector<double> d;
    for (size_t i = 0; i < r.windows.size(); ++i) {
        const FieldWindow& w = r.windows[i];
        if (w.silent) continue;
        d.push_back(fieldDistance(w.x, w.y, r.ix[i], r.iy[i]));
    }
    return d;
}

double quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[size_t(q * double(v.size() - 1))];
}

}  // namespace

// A held position: 95 % of the windows heard within 32 field units (x weighed
// by the front share, see fieldDistance). The spread comes from the programme: the surround
// path does not lag the front by a steady 90 degrees, so the balance and the
// correlation of a 20 ms window depend a little on which frequencies it holds.
TEST(FieldAnalysis, HeldPositionsAreHeardWhereTheyWereSent) {
    struct Held { int16_t x, y; };
    const Held kHeld[] = {{0, 0}, {511, 0}, {0, 255}, {511, 255}, {255, 127}, {255, 0}, {128, 64}, {400, 200}};
    for (const Held& h : kHeld) {
        const Render r = renderAndAnalyse(blockWith({{h.x, h.y}}, 1), 0.5);
        const std::vector<double> d = distances(r);
        ASSERT_FALSE(d.empty());
        EXPECT_LE(quantile(d, 0.95), 32.0) << "held at " << h.x << "," << h.y;
    }
}

// Sweeps across the front, from the front to the rear and diagonally back:
// the median window within 24 field units of the path, 95 % within 56.
TEST(FieldAnalysis, SweepsAreHeardAlongThePath) {
    struct Sweep { int16_t x0, y0, x1, y1; };
    const Sweep kSweeps[] = {{0, 0, 511, 0}, {255, 0, 255, 255}, {0, 0, 0, 254}, {511, 254, 0, 0}};
    for (const Sweep& s : kSweeps) {
        const Render r = renderAndAnalyse(sweep(s.x0, s.y0, s.x1, s.y1, 400, 2 * 44100), 2.0);
        const std::vector<double> d = distances(r);
        EXPECT_LE(quantile(d, 0.5), 24.0) << s.x0 << "," << s.y0 << " -> " << s.x1 << "," << s.y1;
        EXPECT_LE(quantile(d, 0.95), 56.0) << s.x0 << "," << s.y0 << " -> " << s.x1 << "," << s.y1;
    }
}

// The other rate classes, each with its own coefficients: 95 % within 40.
TEST(FieldAnalysis, HeldPositionsInEveryRateClass) {
    for (int32_t rate : {11025, 22050, 48000}) {
        for (auto p : {std::pair<int16_t, int16_t>{0, 0}, {511, 0}, {255, 127}, {255, 255}}) {
            const Render r = renderAndAnalyse(blockWith({p}, 1, rate), 0.5, rate);
            const std::vector<double> d = distances(r);
            EXPECT_LE(quantile(d, 0.95), 40.0) << rate << " Hz at " << p.first << "," << p.second;
        }
    }
}

// Lt equal to Rt is a centre encode at the front, not an error.
TEST(FieldAnalysis, EqualChannelsAreTheFrontCentre) {
    const std::vector<int16_t> mono = programme(22050, 7u);
    std::vector<float> s(mono.size());
    for (size_t i = 0; i < mono.size(); ++i) s[i] = float(mono[i] / 32768.0);
    WindowMeter meter(44100);
    meter.push(s.data(), s.data(), int32_t(s.size()));
    std::vector<FieldWindow> w = meter.finish();
    placeWindows(calibrateField(nullptr, 44100), w);
    for (const FieldWindow& x : w) {
        ASSERT_FALSE(x.silent);
        EXPECT_EQ(x.figures.balance, 0.0);
        EXPECT_NEAR(x.figures.correlation, 1.0, 1e-12);
        EXPECT_EQ(x.x, 255);
        EXPECT_EQ(x.y, 0);
    }
}

// A window is silent when its in-band level (the mean power of Lt and Rt
// after the band-pass, full scale 1.0) is under -60 dBFS: a 1 kHz tone at
// -59 dBFS counts, one at -61 dBFS does not, nor does digital silence.
TEST(FieldAnalysis, SilentWindowsByTheStatedThreshold) {
    constexpr int32_t kRate = 44100, kFrames = 44100 / 2;
    struct Level { double dbfs; bool silent; };
    for (const Level& l : {Level{-59, false}, Level{-61, true}, Level{-400, true}}) {
        const double amplitude = std::sqrt(2 * std::pow(10.0, l.dbfs / 10));  // a sine's power is A^2 / 2
        std::vector<float> s(static_cast<size_t>(kFrames));
        for (int32_t i = 0; i < kFrames; ++i) s[size_t(i)] = float(amplitude * std::sin(2 * 3.141592653589793 * 1000 * i / kRate));
        WindowMeter meter(kRate);
        meter.push(s.data(), s.data(), kFrames);
        const std::vector<FieldWindow> w = meter.finish();
        ASSERT_EQ(w.size(), 25u);
        for (size_t i = 2; i < w.size(); ++i)  // after the band-pass has settled
            EXPECT_EQ(w[i].silent, l.silent) << l.dbfs << " dBFS, window " << i << ": " << w[i].figures.levelDbfs;
    }
}

// Windows are 20 ms of frames, laid end to end; a last piece of at least half
// a window counts, a shorter one does not.
TEST(FieldAnalysis, WindowsTileTheClip) {
    for (int32_t frames : {882 * 3, 882 * 3 + 440, 882 * 3 + 441}) {
        std::vector<float> s(size_t(frames), 0.1f);
        WindowMeter meter(44100);
        meter.push(s.data(), s.data(), 500);
        meter.push(s.data() + 500, s.data() + 500, frames - 500);
        const std::vector<FieldWindow> w = meter.finish();
        ASSERT_EQ(w.size(), size_t(frames % 882 >= 441 ? 4 : 3)) << frames;
        for (size_t i = 0; i < w.size(); ++i) EXPECT_EQ(w[i].firstFrame, int64_t(882 * i));
    }
}
