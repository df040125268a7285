#include "plugins/common/field_display.h"

#include <algorithm>

namespace corv {

namespace {

struct Canvas {
    uint32_t* p;
    int32_t w, h;
    void put(int32_t x, int32_t y, uint32_t c) const {
        if (x >= 0 && y >= 0 && x < w && y < h) p[size_t(y) * size_t(w) + size_t(x)] = c;
    }
    void fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t c) const {
        for (int32_t y = std::max(y0, 0); y <= std::min(y1, h - 1); ++y)
            for (int32_t x = std::max(x0, 0); x <= std::min(x1, w - 1); ++x) p[size_t(y) * size_t(w) + size_t(x)] = c;
    }
    void disc(int32_t cx, int32_t cy, int32_t r, uint32_t c) const {
        for (int32_t dy = -r; dy <= r; ++dy)
            for (int32_t dx = -r; dx <= r; ++dx)
                if (dx * dx + dy * dy <= r * r + r) put(cx + dx, cy + dy, c);
    }
};

// Halfway between two opaque colours, channel by channel.
uint32_t blend(uint32_t a, uint32_t b, uint32_t weight256) {
    uint32_t out = 0xFF000000u;
    for (int shift : {0, 8, 16}) {
        const uint32_t ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        out |= ((ca * (256 - weight256) + cb * weight256) >> 8) << shift;
    }
    return out;
}

}  // namespace

void FieldDisplay::fieldPixel(int32_t side, int32_t fieldX, int32_t fieldY, int32_t& px, int32_t& py) {
    const int32_t span = side - 1 - 2 * kMargin;
    px = kMargin + (fieldX * span * 2 + 511) / (2 * 511);
    py = kMargin + (fieldY * span * 2 + 255) / (2 * 255);
}

bool FieldDisplay::powerCentre(double left, double centre, double right, double surround, int16_t& x, int16_t& y) {
    const double front = left + centre + right, total = front + surround;
    if (!(total > 1e-20)) return false;  // silence (or not a number): the dot stays
    x = front > 0 ? int16_t((255.0 * centre + 511.0 * right) / front + 0.5) : int16_t(255);
    y = int16_t(255.0 * surround / total + 0.5);
    return true;
}

bool FieldDisplay::steeringPoint(double ltlt, double rtrt, double ltrt, int16_t& x, int16_t& y) {
    const double power = ltlt + rtrt;
    if (!(power > 1e-20)) return false;
    const double leftRight = (ltlt - rtrt) / power, centreSurround = 2.0 * ltrt / power;
    x = int16_t(std::clamp((1.0 - leftRight) * 0.5 * 511.0 + 0.5, 0.0, 511.0));
    y = int16_t(std::clamp((1.0 - centreSurround) * 0.5 * 255.0 + 0.5, 0.0, 255.0));
    return true;
}

void FieldDisplay::setTrailSteps(uint32_t steps) {
    ringPoints_ = std::clamp<uint32_t>(steps, 1, kMaxTrailPoints);
    maxAgeSteps_ = ringPoints_;
}

bool FieldDisplay::note(int16_t x, int16_t y, uint32_t frames, int32_t rateHz) {
    const uint32_t now = pack(x, y);
    const uint32_t before = current_.load(std::memory_order_relaxed);
    const bool first = !seen_.load(std::memory_order_relaxed);
    const bool moved = first || now != before;
    const uint64_t stepFrames = uint64_t(rateHz > int32_t(kStepsPerSecond) ? rateHz / int32_t(kStepsPerSecond) : 1);
    // The clock the points' ages are read on runs whether or not the position moves.
    framesIntoStep_ += frames;
    const uint32_t step = step_.load(std::memory_order_relaxed) + uint32_t(framesIntoStep_ / stepFrames);
    framesIntoStep_ %= stepFrames;
    framesSinceTrail_ += frames;
    if (moved && (first || framesSinceTrail_ >= stepFrames)) {
        const uint32_t n = trailCount_.load(std::memory_order_relaxed);
        const uint32_t slot = n % ringPoints_;
        trail_[slot].store(before, std::memory_order_relaxed);
        trailStep_[slot].store(step, std::memory_order_relaxed);
        trailCount_.store(first ? 0 : n + 1, std::memory_order_release);
        framesSinceTrail_ = 0;
    }
    step_.store(step, std::memory_order_release);
    if (moved) {
        current_.store(now, std::memory_order_release);
        seen_.store(true, std::memory_order_release);
    }
    return moved;
}

void FieldDisplay::clear() {
    trailCount_.store(0, std::memory_order_release);
    framesSinceTrail_ = 0;
}

FieldPicture FieldDisplay::render(uint32_t width, uint32_t maxHeight) {
    const int32_t w = int32_t(std::clamp<uint32_t>(width, 8, 1024));
    const int32_t h = std::max<int32_t>(8, std::min<int32_t>(w, int32_t(std::min<uint32_t>(maxHeight, 1024))));
    pixels_.resize(size_t(w) * size_t(h));
    const Canvas c{pixels_.data(), w, h};
    c.fill(0, 0, w - 1, h - 1, kBackground);

    // The field: a square of the smaller side, centred across.
    const int32_t side = std::min(w, h);
    const int32_t left = (w - side) / 2;
    auto at = [&](int32_t fx, int32_t fy, int32_t& px, int32_t& py) {
        fieldPixel(side, fx, fy, px, py);
        px += left;
    };
    int32_t x0, y0, x1, y1, mx, my;
    at(0, 0, x0, y0);
    at(511, 255, x1, y1);
    at(255, 128, mx, my);
    c.fill(x0, y0, x1, y1, kField);
    for (int32_t y = y0; y <= y1; y += 2) c.put(mx, y, kGuide);  // centre line, dotted
    for (int32_t x = x0; x <= x1; x += 2) c.put(x, my, kGuide);  // middle row
    c.fill(x0, y1, x1, y1, kEdge);
    c.fill(x0, y0, x0, y1, kEdge);
    c.fill(x1, y0, x1, y1, kEdge);
    c.fill(x0, y0, x1, y0, kFront);  // the front edge, brightest

    if (!seen_.load(std::memory_order_acquire)) return {pixels_.data(), w, h, w * 4};
    const uint32_t now = current_.load(std::memory_order_acquire);
    const int16_t cx = int16_t(now & 0xFFFF), cy = int16_t(now >> 16);
    const int32_t radius = std::max(1, side / 24);
    int32_t px, py;
    if (mark_ == FieldMark::dotWithTrail) {
        // Oldest first, dimmest, so newer points draw over older ones.
        const uint32_t count = trailCount_.load(std::memory_order_acquire);
        const uint32_t step = step_.load(std::memory_order_acquire);
        const uint32_t kept = std::min(count, ringPoints_);
        // The points are kept in step order: those too old for the trail lead.
        uint32_t first = 0;
        while (maxAgeSteps_ && first < kept &&
               step - trailStep_[(count - kept + first) % ringPoints_].load(std::memory_order_relaxed) >= maxAgeSteps_)
            ++first;
        for (uint32_t k = first; k < kept; ++k) {
            const uint32_t v = trail_[(count - kept + k) % ringPoints_].load(std::memory_order_relaxed);
            at(int16_t(v & 0xFFFF), int16_t(v >> 16), px, py);
            c.disc(px, py, std::max(1, radius / 2), blend(kField, kTrail, 64 + 192 * (k - first + 1) / (kept - first)));
        }
        at(cx, cy, px, py);
        c.disc(px, py, radius, kDot);
    } else {
        at(cx, cy, px, py);
        c.fill(px - 2 * radius, py, px + 2 * radius, py, kSteering);
        c.fill(px, py - 2 * radius, px, py + 2 * radius, kSteering);
        c.disc(px, py, std::max(1, radius / 2), kSteering);
    }
    return {pixels_.data(), w, h, w * 4};
}

}  // namespace corv
