#include "engine/discrete_law.h"

#include <cmath>

#include "engine/pinned_arithmetic.h"

namespace corv {

int32_t DiscreteLayout::lfeChannel() const {
    for (int32_t c = 0; c < channels; ++c)
        if (feed[c] == Feed::lfe) return c;
    return -1;
}

DiscreteLayout discreteLayoutOf(const SpeakerLayout& speakers) {
    using R = SpeakerRole;
    DiscreteLayout l;
    l.speakers = speakers;
    const SurroundSet set = surroundSetOf(speakers);
    if (set == SurroundSet::other) return l;
    // The surround feeds in the law's order: the back centre; or the back pair;
    // or the sides then the backs.
    const bool four = set == SurroundSet::sidesAndBacks;
    for (int32_t c = 0; c < speakers.channels; ++c) {
        Feed& f = l.feed[c];
        switch (speakers.role[c]) {
            case R::frontLeft: f = Feed::left; break;
            case R::frontRight: f = Feed::right; break;
            case R::frontCentre: f = Feed::centre; break;
            case R::lfe: f = Feed::lfe; break;
            case R::backCentre: f = Feed::surround0; break;
            case R::sideLeft: f = Feed::surround0; break;
            case R::sideRight: f = Feed::surround1; break;
            case R::backLeft: f = four ? Feed::surround2 : Feed::surround0; break;
            case R::backRight: f = four ? Feed::surround3 : Feed::surround1; break;
        }
    }
    l.channels = speakers.channels;
    l.surrounds = set == SurroundSet::backCentre ? 1 : four ? 4 : 2;
    return l;
}

// The field's halves are 255 and 256 units wide (the pan law's left weight
// ends at 255, its right weight at 256), so each half has its own slope and
// the centre x = 255 is exactly the even split.
double discreteRightShare(int16_t x) { return x <= 255 ? x / 510.0 : 0.5 + (x - 255) / 512.0; }

// Up to the middle row every surround is a side; from there to the rear edge
// the share moves to the backs.
double discreteBackShare(int16_t y) { return y <= 128 ? 0.0 : (y - 128) / 127.0; }

DiscreteGains computeDiscreteGains(int16_t x, int16_t y, int32_t surrounds) {
    DiscreteGains d;
    d.pan = computePanGains(x, y);
    const double s = d.pan.surround;
    d.surround[0] = d.pan.surround;
    d.surround[1] = d.surround[2] = d.surround[3] = 0.0f;
    if (surrounds == 1) return d;
    const double r = discreteRightShare(x);
    const double b = surrounds == 4 ? discreteBackShare(y) : 0.0;
    d.surround[0] = float(s * std::sqrt((1.0 - r) * (1.0 - b)));
    d.surround[1] = float(s * std::sqrt(r * (1.0 - b)));
    if (surrounds == 4) {
        d.surround[2] = float(s * std::sqrt((1.0 - r) * b));
        d.surround[3] = float(s * std::sqrt(r * b));
    }
    return d;
}

ChannelGains channelGainsAt(const DiscreteLayout& layout, const DiscreteLevels& levels, int16_t x, int16_t y) {
    const DiscreteGains d = computeDiscreteGains(x, y, layout.surrounds);
    ChannelGains out{};
    for (int32_t c = 0; c < layout.channels; ++c) {
        switch (layout.feed[c]) {
            case Feed::left: out.level[c] = levels.left, out.gain[c] = d.pan.left; break;
            case Feed::centre: out.level[c] = levels.centre, out.gain[c] = d.pan.center; break;
            case Feed::right: out.level[c] = levels.right, out.gain[c] = d.pan.right; break;
            case Feed::lfe: out.level[c] = 0, out.gain[c] = 0; break;
            default:
                out.level[c] = levels.surround;
                out.gain[c] = d.surround[int32_t(layout.feed[c]) - int32_t(Feed::surround0)];
        }
    }
    return out;
}

void renderDiscreteFrames(const DiscreteLayout& layout, const DiscreteLevels& levels, const float* x,
                          const int16_t* xs, const int16_t* ys, uint32_t count, float* const* out, size_t step) {
    const int32_t lfe = layout.lfeChannel();
    for (uint32_t first = 0; first < count;) {
        // A path holds its position for many frames: one lookup per run.
        uint32_t last = first + 1;
        while (last < count && xs[last] == xs[first] && ys[last] == ys[first]) ++last;
        const ChannelGains g = channelGainsAt(layout, levels, xs[first], ys[first]);
        for (int32_t c = 0; c < layout.channels; ++c) {
            if (c == lfe) continue;
            const double level = g.level[c], gain = g.gain[c];
            float* const o = out[c];
            for (uint32_t i = first; i < last; ++i) o[i * step] = channelSignal(x[i], level, gain);
        }
        first = last;
    }
}

}  // namespace corv
