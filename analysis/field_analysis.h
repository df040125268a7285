#pragma once
// Where a matrix decoder would steer an Lt/Rt pair, window by window: the two
// figures such a decoder steers by (the level balance of Lt against Rt, and
// their correlation: front near +1, rear near -1), measured inside one band,
// and mapped back to a pan position through a calibration made by the engine
// itself, so no hand-tuned law sits between the encoder and the picture.
#include <cstdint>
#include <string>
#include <vector>

#include "render/stream_render.h"

namespace corv {

constexpr double kWindowSeconds = 0.020;     // one measurement per 20 ms
constexpr double kBandLowHz = 250.0;         // below it the surround path's lag is small
constexpr double kBandHighHz = 4000.0;       // the surround is cut from about 7.5 kHz
constexpr double kSilenceDbfs = -60.0;       // in-band level under which a window is silent

// The band actually used at a rate: the upper edge stays below 0.4 x the rate.
struct Band {
    double lowHz, highHz;
};
Band analysisBand(int32_t rateHz);

// A fourth-order band-pass: two second-order Butterworth sections (a high-pass
// at the band's low edge, a low-pass at its high edge), in double.
class BandPass {
public:
    explicit BandPass(int32_t rateHz);
    double process(double v) {
        const double a = hp_.process(v);
        return lp_.process(a);
    }

private:
    struct Section {
        double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        double z1 = 0, z2 = 0;  // transposed direct form II state
        double process(double v) {
            const double out = b0 * v + z1;
            z1 = b1 * v - a1 * out + z2;
            z2 = b2 * v - a2 * out;
            return out;
        }
    };
    Section hp_, lp_;
};

// The balance and correlation of one stretch of Lt/Rt, from band-limited sums.
struct PairFigures {
    double balance = 0;      // (ELt - ERt) / (ELt + ERt): +1 all Lt, -1 all Rt
    // 2 sum(Lt Rt) / (ELt + ERt): +1 for Lt = Rt (front), -1 for Lt = -Rt (rear).
    // It is |Lt+Rt|^2 against |Lt-Rt|^2, the front/rear figure a decoder steers
    // by; unlike sum(Lt Rt) / sqrt(ELt ERt) it does not swing when one side is
    // nearly empty (a hard left or right position).
    double correlation = 0;
    double levelDbfs = -400; // mean in-band power of the two, full scale 1.0
};

struct PairSums {
    double ll = 0, rr = 0, lr = 0;
    int64_t frames = 0;
    PairFigures figures() const;
};

// One analysis window of the clip.
struct FieldWindow {
    int64_t firstFrame = 0;
    int32_t frames = 0;
    double centreSeconds = 0;
    PairFigures figures;
    bool silent = false;
    int16_t x = 0, y = 0;  // the heard position (when not silent)
};

// Cuts a stream of Lt/Rt samples (full scale 1.0) into windows and measures
// each; samples can come in pieces of any size.
class WindowMeter {
public:
    explicit WindowMeter(int32_t rateHz);
    void push(const float* lt, const float* rt, int32_t frames);
    // The last, partial window counts when it holds at least half a window.
    std::vector<FieldWindow> finish();
    int32_t windowFrames() const { return windowFrames_; }

private:
    void close();

    int32_t rateHz_;
    int32_t windowFrames_;
    BandPass left_, right_;
    PairSums sums_;
    int64_t framesDone_ = 0;
    std::vector<FieldWindow> windows_;
};

// The calibration: a named test signal encoded at a grid of held positions
// through the engine, with the settings of the block the file was rendered
// with (levels, encoder mode), at the file's rate class; each position keeps
// the balance and correlation of its encode.
struct FieldCalibration {
    struct Point {
        int16_t x, y;
        double balance, correlation;
    };
    std::vector<Point> points;  // the centre-most x first, so equal encodes resolve to it
    std::string signalName;

    // The position whose encode is nearest to the figures.
    const Point& nearest(double balance, double correlation) const;
};

constexpr int32_t kCalibrationFrames = 2048;  // per position, encoded from a clear history
constexpr int32_t kCalibrationSettleFrames = 256;  // left out: the filters settle

// block: the settings the file was rendered with, or null for a new block.
// The encodes take the road the render took: the plug-in's render entry for
// 8 and 16-bit clips with the classic network, the float stream entry
// (`floatFrames`) for 24-bit and float clips and for the wideband network.
// No points for a rate the stream has no coefficient set for.
FieldCalibration calibrateField(const uint8_t* block, int32_t rateHz, PhaseNetwork network = PhaseNetwork::classic,
                                bool floatFrames = false);

// How far a heard position is from an intended one, in field units: y as it
// is, x differences weighed by the intended position's front share
// (255 - y) / 255, as the pan law weighs x (on the rear edge x is not encoded,
// so no decoder can hear it).
double fieldDistance(double heardX, double heardY, double intendedX, double intendedY);

// The intended position of each window: the mean position of its frames in
// the render's own walk of the block's path over the clip (rendered in
// buffers of bufferBytes).
void intendedPositions(const uint8_t* block, int32_t rateHz, int16_t formatFlags, int32_t bufferBytes,
                       const std::vector<FieldWindow>& windows, std::vector<double>& xs, std::vector<double>& ys);

// Places every window that is not silent.
void placeWindows(const FieldCalibration& calibration, std::vector<FieldWindow>& windows);

// The calibration's test signal: pink noise from a fixed seed, at -12 dBFS RMS-ish.
std::vector<int16_t> calibrationSignal(int32_t frames);

}  // namespace corv
