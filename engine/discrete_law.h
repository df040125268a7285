#pragma once
// The pan law feeding speakers directly instead of the matrix: a source at
// (x, y) keeps the pan law's left, centre and right gains as they are, and its
// surround share is spread over the layout's surrounds at constant power:
//
//   one surround (4.0):  the back centre takes the whole share, S.
//   two (5.0, 5.1):      by x, as the front law shares its halves,
//                        r = x / 510 for x <= 255, 1/2 + (x - 255) / 512 above,
//                        BL = S sqrt(1 - r), BR = S sqrt(r): all left at x = 0,
//                        even at the centre x = 255, all right at x = 511.
//   four (7.1):          by x as above, and from the sides to the backs by y,
//                        b = 0 up to the middle row y = 128, (y - 128) / 127 after,
//                        SL = S sqrt((1 - r)(1 - b)), SR = S sqrt(r (1 - b)),
//                        BL = S sqrt((1 - r) b),     BR = S sqrt(r b).
//
// The shares of one position add up to 1, so the squares of the speaker gains
// add up to the pan law's L^2 + C^2 + R^2 + S^2 (within float rounding) at every
// position. Each surround gain is one formula in double, rounded to float once;
// the square root is IEEE's, correctly rounded on every target, so every build
// gives the same bits. The LFE is a send of its own (engine/lfe_send.h).
#include <cstddef>
#include <cstdint>

#include "core/speaker_layouts.h"
#include "engine/pan_law.h"

namespace corv {

constexpr int32_t kMaxDiscreteChannels = kMaxLayoutChannels;

// What feeds one output channel.
enum class Feed : uint8_t { left, centre, right, lfe, surround0, surround1, surround2, surround3 };

// A layout's speakers as the discrete law feeds them, channel by channel in
// the layout's order. The law takes three fronts (FL FR FC), an LFE or none,
// and one of three sets of surrounds: the back centre alone (4.0), the back
// pair (5.0, 5.1), or the side pair and the back pair (7.1).
struct DiscreteLayout {
    SpeakerLayout speakers;
    int32_t channels = 0;   // 0: the law has no rule for these speakers
    int32_t surrounds = 0;  // 1, 2 or 4
    Feed feed[kMaxDiscreteChannels] = {};

    // The channel fed by the LFE send, or -1.
    int32_t lfeChannel() const;
};

// The law's plan for a layout's speakers (channels 0 when it has none).
DiscreteLayout discreteLayoutOf(const SpeakerLayout& speakers);

// The speaker gains of one position (x 0..511, y 0..255, clamped by the
// caller): surround[0..3] in the order the layout's surround feeds name them
// (one: BC; two: BL BR; four: SL SR BL BR).
struct DiscreteGains {
    PanGains pan;
    float surround[4];
};
DiscreteGains computeDiscreteGains(int16_t x, int16_t y, int32_t surrounds);

// The surround shares of one position, in double: right share r and back share b.
double discreteRightShare(int16_t x);
double discreteBackShare(int16_t y);

// The level gains a channel takes: the front levels for the fronts, the
// surround level for every surround (the matrix's Lt and Rt levels have no
// speaker here). L, C, R, S linear.
struct DiscreteLevels {
    float left = 1, centre = 1, right = 1, surround = 1;
};

// A layout's gains per channel for one position, each level folded in as its
// own factor: a channel signal is then float(double(x) * level * gain), the
// pan law's channel formula, so 4.0's four channels are, bit for bit, the
// L, R, C, S the matrix encoder forms from the same source.
struct ChannelGains {
    float level[kMaxDiscreteChannels];
    float gain[kMaxDiscreteChannels];
};
ChannelGains channelGainsAt(const DiscreteLayout& layout, const DiscreteLevels& levels, int16_t x, int16_t y);

// Frames of the source x[i] at per-frame positions xs[i], ys[i] into the
// layout's channels: channel c of frame i at out[c][i * step] (interleaved:
// out[c] = base + c, step = channels; planar: each buffer, step 1). The LFE
// channel is left alone (the send writes it). The gains are looked up again
// only where the position moves.
void renderDiscreteFrames(const DiscreteLayout& layout, const DiscreteLevels& levels, const float* x,
                          const int16_t* xs, const int16_t* ys, uint32_t count, float* const* out, size_t step);

}  // namespace corv
