#pragma once
// The small picture of the pan field a host shows in its mixer strip (LV2's
// inline display): the field, front edge at the top, with the current position
// as a dot and a short trail behind it (the panner, the fold-down's power
// centre), or a cross-hair on the steering point (the decoder).
//
// Two threads meet here. The audio thread calls note() from run(): it stores
// the position in atomics and a fixed ring, allocates nothing and takes no
// lock, and says whether the position moved, so the wrapper asks the host to
// redraw only then. The host's GUI thread calls render(), which draws into a
// pixel buffer the instance owns (grown there, never in run()).
#include <atomic>
#include <cstdint>
#include <vector>

namespace corv {

// 32-bit pixels 0xAARRGGBB in native byte order, opaque, row after row:
// cairo's ARGB32, which the inline display hands to the host.
struct FieldPicture {
    uint32_t* pixels = nullptr;
    int32_t width = 0, height = 0;
    int32_t strideBytes = 0;
};

enum class FieldMark : uint8_t { dotWithTrail, steeringPoint };

class FieldDisplay {
public:
    // A trail point is kept every 1/kStepsPerSecond s while the position moves.
    // The inline display shows its last kTrailPoints, however old; a display
    // given setTrailSteps() shows the points of those last steps instead.
    static constexpr uint32_t kTrailPoints = 24, kStepsPerSecond = 50, kMaxTrailPoints = kStepsPerSecond;
    static constexpr int32_t kMargin = 2;  // pixels between the picture's edge and the field's
    // The colours, for the tests and for whoever reads a screenshot.
    static constexpr uint32_t kBackground = 0xFF1E2226, kField = 0xFF2C3238, kEdge = 0xFF6A737C,
                              kFront = 0xFFB0B8C0, kGuide = 0xFF3C444C, kDot = 0xFFFFA030, kTrail = 0xFF9A6A30,
                              kSteering = 0xFF40D0F0;

    explicit FieldDisplay(FieldMark mark = FieldMark::dotWithTrail) : mark_(mark) {}
    // Before the first note(): what the picture marks the position with.
    void setMark(FieldMark mark) { mark_ = mark; }
    // Before the first note(): the trail is the points of the last `steps`
    // steps (kStepsPerSecond: the last second), at most kMaxTrailPoints.
    void setTrailSteps(uint32_t steps);

    // Audio thread: the position (x 0..511, y 0..255) held for the last
    // `frames` frames at `rateHz`. True when it differs from the last one noted.
    bool note(int16_t x, int16_t y, uint32_t frames, int32_t rateHz);
    // Forgets the trail (activate).
    void clear();

    // GUI thread: the picture width x min(width, maxHeight) (a square field
    // fits the smaller side; at least 8 x 8), drawn afresh.
    FieldPicture render(uint32_t width, uint32_t maxHeight);

    // Where the power of a mix's L, C, R and S sits on the field (the fold-down's
    // dot): y the surround's share of the power, x the fronts' centre of power
    // across L (0), C (255) and R (511). False (nothing to show) when silent.
    static bool powerCentre(double left, double centre, double right, double surround, int16_t& x, int16_t& y);

    // Where a decoder steers a pair with these moments (sums of Lt^2, Rt^2,
    // Lt Rt): left/right (Lt^2 - Rt^2) / P across, centre/surround 2 Lt Rt / P
    // from the front edge (+1) to the rear (-1). False when silent.
    static bool steeringPoint(double ltlt, double rtrt, double ltrt, int16_t& x, int16_t& y);

    // Where (x, y) lands in a picture of `side` pixels: the field spans the
    // pixels kMargin .. side - 1 - kMargin both ways, x from left to right,
    // y from the front (top) to the rear (bottom), rounded to the nearest pixel.
    static void fieldPixel(int32_t side, int32_t fieldX, int32_t fieldY, int32_t& px, int32_t& py);

private:
    static uint32_t pack(int16_t x, int16_t y) { return uint32_t(uint16_t(x)) | uint32_t(uint16_t(y)) << 16; }

    FieldMark mark_;
    std::atomic<uint32_t> current_{pack(255, 0)};
    std::atomic<bool> seen_{false};  // no position noted yet: no dot
    uint32_t ringPoints_ = kTrailPoints;  // the ring's length
    uint32_t maxAgeSteps_ = 0;            // 0: the points are shown however old
    std::atomic<uint32_t> trail_[kMaxTrailPoints] = {};
    std::atomic<uint32_t> trailStep_[kMaxTrailPoints] = {};  // the step each point was kept at
    std::atomic<uint32_t> trailCount_{0};  // points written so far; the ring holds the last ringPoints_
    std::atomic<uint32_t> step_{0};        // steps noted so far
    uint64_t framesSinceTrail_ = 0;        // audio thread only
    uint64_t framesIntoStep_ = 0;          // audio thread only
    std::vector<uint32_t> pixels_;         // GUI thread only
};

}  // namespace corv
