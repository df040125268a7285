#include "analysis/field_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/clip_format.h"
#include "core/settings_block.h"
#include "engine/numeric_constants.h"
#include "render/block_setup.h"
#include "render/path_walk.h"
#include "render/render_buffer.h"

namespace corv {

namespace {

constexpr int32_t kGridStep = 16;  // field units between calibration positions

}  // namespace

Band analysisBand(int32_t rateHz) {
    // The cap only matters at rates below 10000 Hz: at 8000 Hz the upper edge becomes 3200 Hz, at
    // 44100 Hz the cap is 17640 and the edge stays at 4000.
    const double top = 0.4 * rateHz;
    return {kBandLowHz, kBandHighHz < top ? kBandHighHz : top};
}

BandPass::BandPass(int32_t rateHz) {
    const Band band = analysisBand(rateHz);
    const double q = 1.0 / std::sqrt(2.0);  // Butterworth
    // Dividing every coefficient by a0 here lets Section::process run without a0. Both numerators
    // are symmetric, which is why b2 can copy b0 in either case.
    auto design = [&](Section& s, double hz, bool highPass) {
        const double w = 2 * kPi * hz / rateHz;
        const double alpha = std::sin(w) / (2 * q), c = std::cos(w);
        const double a0 = 1 + alpha;
        if (highPass) {
            s.b0 = (1 + c) / 2 / a0;
            s.b1 = -(1 + c) / a0;
        } else {
            s.b0 = (1 - c) / 2 / a0;
            s.b1 = (1 - c) / a0;
        }
        s.b2 = s.b0;
        s.a1 = -2 * c / a0;
        s.a2 = (1 - alpha) / a0;
    };
    design(hp_, band.lowHz, true);
    design(lp_, band.highHz, false);
}

PairFigures PairSums::figures() const {
    PairFigures f;
    // With no energy the defaults stand: balance 0, correlation 0 and -400 dB, which reads as
    // silent. Example: ll 3, rr 1, lr 1 give balance 0.5 and correlation 0.5.
    const double total = ll + rr;
    if (frames > 0 && total > 0) {
        f.balance = (ll - rr) / total;
        // The 2 averages over both channels, so two channels held at 1.0 come out at 0 dB.
        f.levelDbfs = 10 * std::log10(total / (2.0 * double(frames)));
    }
    if (total > 0) f.correlation = 2 * lr / total;
    return f;
}

WindowMeter::WindowMeter(int32_t rateHz)
    : rateHz_(rateHz), windowFrames_(int32_t(std::lround(rateHz * kWindowSeconds))), left_(rateHz), right_(rateHz) {
    // A rate under 25 Hz rounds to 0 frames, and the equality test in push would then never close
    // a window.
    if (windowFrames_ < 1) windowFrames_ = 1;
}

void WindowMeter::push(const float* lt, const float* rt, int32_t frames) {
    // The running sums stay in locals for the loop; a window closes whenever
    // it is full.
    for (int32_t i = 0; i < frames; ++i) {
        // Filter state and sums carry over between calls, so where a caller splits the stream does
        // not change the windows. The filters also run on across window borders; restarting them
        // would put a settling transient into each window.
        const double l = left_.process(lt[i]);
        const double r = right_.process(rt[i]);
        sums_.ll += l * l;
        sums_.rr += r * r;
        sums_.lr += l * r;
        if (++sums_.frames == windowFrames_) close();
    }
}

void WindowMeter::close() {
    FieldWindow w;
    w.firstFrame = framesDone_;
    w.frames = int32_t(sums_.frames);
    // Must come before framesDone_ moves on. For the second window of 882 frames at 44100 Hz this
    // is (882 + 441) / 44100 = 0.03 s.
    w.centreSeconds = (double(framesDone_) + sums_.frames / 2.0) / rateHz_;
    w.figures = sums_.figures();
    w.silent = !(w.figures.levelDbfs >= kSilenceDbfs);
    windows_.push_back(w);
    framesDone_ += sums_.frames;
    sums_ = PairSums{};
}

std::vector<FieldWindow> WindowMeter::finish() {
    // Of an 882-frame window, a rest of 441 frames is kept and one of 440 is dropped.
    if (sums_.frames * 2 >= windowFrames_) close();
    return windows_;
}

std::vector<int16_t> calibrationSignal(int32_t frames) {
    // White noise from a fixed linear congruential generator through a pink
    // filter (three first-order sections, -3 dB per octave from 20 Hz up).
    std::vector<int16_t> s(size_t(frames > 0 ? frames : 0));
    uint32_t seed = 0x2545F491u;
    double b0 = 0, b1 = 0, b2 = 0;
    for (int16_t& v : s) {
        seed = seed * 1664525u + 1013904223u;
        // Takes the top 24 bits, as the low bits of such a generator repeat after short periods;
        // the result lies in -1 up to just under 1.
        const double white = (double(seed >> 8) / double(1 << 24)) * 2.0 - 1.0;
        b0 = 0.99765 * b0 + white * 0.0990460;
        b1 = 0.96300 * b1 + white * 0.2965164;
        b2 = 0.57000 * b2 + white * 1.0526913;
        const double pink = (b0 + b1 + b2 + white * 0.1848) * 0.11;
        double sample = pink * 8192.0;  // about -12 dBFS
        // Clamped before the narrowing to 16 bits, which would otherwise wrap a peak to the
        // opposite sign.
        sample = sample > 32767 ? 32767 : (sample < -32768 ? -32768 : sample);
        v = int16_t(std::lrint(sample));
    }
    return s;
}

namespace {

// Rows every 16 from the front to the rear edge; in each row x every 16 units
// of the front share (255 - y) / 255, outwards from the centre, as the pan law
// weighs x by that share: at the rear edge x is not encoded.
std::vector<std::pair<int16_t, int16_t>> calibrationGrid() {
    std::vector<std::pair<int16_t, int16_t>> grid;
    for (int32_t y = 0;; y += kGridStep) {
        if (y > 255) y = 255;
        const int32_t each = (255 - y + kGridStep - 1) / kGridStep;  // columns on each side
        grid.push_back({255, int16_t(y)});
        for (int32_t k = 1; k <= each; ++k) {
            grid.push_back({int16_t(255 - (255 * k + each / 2) / each), int16_t(y)});
            grid.push_back({int16_t(255 + (256 * k + each / 2) / each), int16_t(y)});
        }
        if (y == 255) break;
    }
    return grid;
}

// The calibration signal encoded at one held position after another, through
// the road a render of the block takes: the float stream (float frames, the
// wideband network) or the plug-in's render entry on 16-bit frames. The
// block's settings, the position given to the encoder as it is (no limit),
// from a clear filter history each time.
class CalibrationEncoder {
public:
    CalibrationEncoder(const uint8_t* settings, int32_t rateHz, PhaseNetwork network, bool floatFrames)
        : rateHz_(rateHz), stream_(floatFrames || network != PhaseNetwork::classic),
          signal_(calibrationSignal(kCalibrationFrames)),
          held_(settings ? std::vector<uint8_t>(settings, settings + kSettingsBlockBytes)
                         : newSettingsBlock(kFormatStereo | kFormat16Bit)),
          in_(signal_.size()), lt_(signal_.size()), rt_(signal_.size()), source_(signal_.size() * 4), dest_(source_.size()) {
        st_.inputChannel = 2;  // the signal is in both channels
        st_.simple = get(held_.data(), block::encoderMode) == 1;
        st_.surroundLimit = 255;
        for (int32_t k = 0; k < kLevelCount; ++k) st_.gain[k] = get(held_.data(), block::gain[k]);
        st_.network = network;
        for (size_t i = 0; i < signal_.size(); ++i) in_[i] = float(signal_[i] / 32768.0);
        // The plug-in's render entry: a block with one held entry, 16-bit frames.
        uint8_t* hb = held_.data();
        set(hb, block::surroundLimit, int16_t(255));
        set(hb, block::bypass, int16_t(0));
        set(hb, block::pointCount, int16_t(0));
        set(hb, block::sampleRate, rateHz);
        setPathTime(hb, 0, 0);
        for (size_t i = 0; i < signal_.size(); ++i) {
            storeI16(source_.data() + 4 * i, signal_[i]);
            storeI16(source_.data() + 4 * i + 2, signal_[i]);
        }
    }

    // Lt and Rt of the signal at (x, y); false when the rate has no coefficient set.
    bool encode(int16_t x, int16_t y) {
        if (stream_) {
            if (!openStream(encoder_, rateHz_)) return false;
            st_.x = x;
            st_.y = y;
            renderStream(encoder_, st_, in_.data(), in_.data(), lt_.data(), rt_.data(), uint32_t(in_.size()));
            return true;
        }
        work_ = held_;
        uint8_t* w = work_.data();
        set(w, block::ringIndex, int16_t(0));
        for (int i = 0; i < 3; ++i) set(w, block::allPassState[i], 0.0f);
        std::memset(w + block::delayLineOffset(0), 0, size_t(block::kDelayLineCount) * block::kDelayLineSlots * 4);
        setPathX(w, 0, x);
        setPathY(w, 0, y);
        constexpr int16_t kFlags = kFormatStereo | kFormat16Bit;
        const int32_t bytes = int32_t(source_.size());
        renderBuffer(bufferCall(w, source_.data(), dest_.data(), 0, bytes, {bytes, kFlags, rateHz_}));
        for (size_t i = 0; i < signal_.size(); ++i) {
            lt_[i] = float(loadI16(dest_.data() + 4 * i) / 32768.0);
            rt_[i] = float(loadI16(dest_.data() + 4 * i + 2) / 32768.0);
        }
        return true;
    }
    const std::vector<float>& lt() const { return lt_; }  // the last encode
    const std::vector<float>& rt() const { return rt_; }

private:
    int32_t rateHz_;
    bool stream_;
    std::vector<int16_t> signal_;
    std::vector<uint8_t> held_;
    StreamSettings st_;
    StreamEncoder encoder_;
    std::vector<float> in_, lt_, rt_;
    std::vector<uint8_t> source_, dest_, work_;
};

// The pair's figures in the analysis band, once the band filters have settled.
PairFigures settledFigures(const std::vector<float>& lt, const std::vector<float>& rt, int32_t rateHz) {
    BandPass left(rateHz), right(rateHz);
    PairSums sums;
    for (int32_t i = 0; i < kCalibrationFrames; ++i) {
        const double l = left.process(lt[size_t(i)]);
        const double r = right.process(rt[size_t(i)]);
        if (i < kCalibrationSettleFrames) continue;
        sums.ll += l * l;
        sums.rr += r * r;
        sums.lr += l * r;
        ++sums.frames;
    }
    return sums.figures();
}

}  // namespace

FieldCalibration calibrateField(const uint8_t* settings, int32_t rateHz, PhaseNetwork network, bool floatFrames) {
    FieldCalibration cal;
    cal.signalName = "pink noise (fixed seed)";
    CalibrationEncoder encoder(settings, rateHz, network, floatFrames);
    for (const auto& [x, y] : calibrationGrid()) {
        if (!encoder.encode(x, y)) return cal;  // no coefficient set at this rate: no points
        const PairFigures f = settledFigures(encoder.lt(), encoder.rt(), rateHz);
        cal.points.push_back({x, y, f.balance, f.correlation});
    }
    std::stable_sort(cal.points.begin(), cal.points.end(), [](const FieldCalibration::Point& a, const FieldCalibration::Point& c) {
        return std::abs(a.x - 255) < std::abs(c.x - 255);
    });
    return cal;
}

// Needs at least one point. Balance and correlation both span -1 to 1, so their squared
// differences are added unweighted. The reference points into points and lasts only while that
// vector is unchanged.
const FieldCalibration::Point& FieldCalibration::nearest(double balance, double correlation) const {
    size_t best = 0;
    double bestDistance = 1e300;
    for (size_t i = 0; i < points.size(); ++i) {
        const double db = points[i].balance - balance, dc = points[i].correlation - correlation;
        const double d = db * db + dc * dc;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return points[best];
}

double fieldDistance(double heardX, double heardY, double intendedX, double intendedY) {
    // With the intended y at 51 the share is 0.8, so an x error of 100 counts as 80; at y 255 it
    // counts as nothing.
    const double share = (255.0 - intendedY) / 255.0;
    return std::hypot((heardX - intendedX) * share, heardY - intendedY);
}

void intendedPositions(const uint8_t* block, int32_t rateHz, int16_t formatFlags, int32_t bufferBytes,
                       const std::vector<FieldWindow>& windows, std::vector<double>& xs, std::vector<double>& ys) {
    // One walk serves all windows and firstFrame is not consulted, so the windows must be in order
    // and without gaps from the clip's start. Silent windows are walked too, which keeps xs and ys
    // index for index with windows.
    ClipPathWalk walk(block, rateHz, formatFlags, bufferBytes);
    std::vector<int16_t> fx, fy;
    xs.clear();
    ys.clear();
    for (const FieldWindow& w : windows) {
        fx.resize(size_t(w.frames));
        fy.resize(size_t(w.frames));
        walk.next(w.frames, fx.data(), fy.data());
        double sx = 0, sy = 0;
        for (int32_t i = 0; i < w.frames; ++i) {
            sx += fx[size_t(i)];
            sy += fy[size_t(i)];
        }
        xs.push_back(w.frames > 0 ? sx / w.frames : 0);
        ys.push_back(w.frames > 0 ? sy / w.frames : 0);
    }
}

void placeWindows(const FieldCalibration& calibration, std::vector<FieldWindow>& windows) {
    for (FieldWindow& w : windows) {
        // A silent window keeps the x and y it had, so readers must check silent before using
        // them.
        if (w.silent) continue;
        const FieldCalibration::Point& p = calibration.nearest(w.figures.balance, w.figures.correlation);
        w.x = p.x;
        w.y = p.y;
    }
}

}  // namespace corv
