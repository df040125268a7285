#pragma once
// The one table of the Linux plug-ins' ports. The LADSPA descriptor is built
// from it at load time and the LV2 Turtle is generated from it at build time,
// so the two formats cannot disagree about an index, a symbol, a range or a
// default. Controls come first (MLT numbers LADSPA parameters by their control
// ordinal but reports them by port index), then the audio ports. An index
// never moves: a new choice goes into an existing port's range.
#include <cstdint>

#include "core/speaker_layouts.h"

namespace corv::ports {

enum class PortKind : uint8_t { controlIn, controlOut, audioIn, audioOut };

// What an LV2 host should take the port for.
enum class Designation : uint8_t { none, enabled, latency };

enum class Unit : uint8_t { none, decibels, percent, frames };

struct ScalePoint {
    float value;
    const char* label;
};

struct PortInfo {
    const char* symbol;  // LV2 symbol; also the ffmpeg `lv2` filter's control name
    const char* name;    // what hosts show
    PortKind kind;
    float minimum = 0, maximum = 0, defaultValue = 0;
    bool integer = false, toggled = false, enumeration = false;
    Designation designation = Designation::none;
    Unit unit = Unit::none;
    const ScalePoint* scalePoints = nullptr;
    uint32_t scalePointCount = 0;

    bool isControl() const { return kind == PortKind::controlIn || kind == PortKind::controlOut; }
    bool isInput() const { return kind == PortKind::controlIn || kind == PortKind::audioIn; }
};

// The control ports, the same in both variants.
enum ControlPort : uint32_t {
    kPortX,
    kPortY,
    kPortInput,
    kPortEncoder,
    kPortEnabled,  // 1 processes, 0 passes the input through (delayed by the latency)
    kPortLevelLeft,
    kPortLevelCentre,
    kPortLevelRight,
    kPortLevelSurround,
    kPortLevelLt,
    kPortLevelRt,
    kPortLimit,
    kPortNetwork,
    kPortLatency,  // output: the encoder's delay in frames
    kControlPortCount
};

// The fold-down's control ports: the panner's, less the position, the input
// choice and the limit, plus the LFE and the trim.
enum FoldControlPort : uint32_t {
    kFoldEncoder,
    kFoldEnabled,  // 1 processes, 0 passes FL and FR through (delayed by the latency)
    kFoldLevelLeft,
    kFoldLevelCentre,
    kFoldLevelRight,
    kFoldLevelSurround,
    kFoldLevelLt,
    kFoldLevelRt,
    kFoldNetwork,
    kFoldLfe,   // 1: the LFE into L and R at -3 dB; 0: left out
    kFoldTrim,  // dB, 0 .. -24, on the whole mix before the fold
    kFoldLatency,
    kFoldControlCount
};

// The audio ports follow the controls. The mono variant has one input, which
// is both channels, so it has no input-channel control: its controls after y
// sit one index lower. The fold-down (a 5.1 mix to Lt/Rt) has its own
// controls and six inputs.
enum class Variant : uint8_t { stereo, mono, fold, discrete51, discrete71, decode51, decode40, headphones };

// The speakers of a variant's speaker ports (the fold's inputs, the panners'
// and decoders' outputs, what the headphone monitor hears), in port order.
constexpr const NamedLayout& speakerLayoutOf(Variant v) {
    return layoutCalled(v == Variant::discrete71 ? "7.1" : v == Variant::decode40 ? "4.0" : "5.1");
}

// The fold-down's six inputs, in the 5.1 order ffmpeg and WAV files use
// (FL FR FC LFE BL BR; side surrounds come in as the back pair), then Lt, Rt.
constexpr uint32_t kFoldInputCount = uint32_t(speakerLayoutOf(Variant::fold).channels());
constexpr uint32_t kFoldFirstAudio = kFoldControlCount;
constexpr uint32_t kFoldPortCount = kFoldControlCount + kFoldInputCount + 2;
constexpr uint32_t kFoldOutLt = kFoldFirstAudio + kFoldInputCount;
constexpr uint32_t kFoldOutRt = kFoldOutLt + 1;

// The decoders' control ports: an Lt/Rt pair in, the speakers out (5.1 in
// ffmpeg's and WAVE's order FL FR FC LFE BL BR, or 4.0 FL FR FC BC).
enum DecodeControlPort : uint32_t {
    kDecodeActive,         // 1 steers, 0 the passive matrix
    kDecodeSurroundDelay,  // ms, 0 .. 20
    kDecodeLatency,        // output: the core's lag (the tile core's frame; 0 for the low-latency one)
    kDecodeLowLatency,     // 1: the four-band time-domain core, no lag (last: the others keep their ordinals)
    kDecodeControlCount
};
constexpr bool isDecoder(Variant v) { return v == Variant::decode51 || v == Variant::decode40; }
constexpr uint32_t kDecodeInLt = kDecodeControlCount;
constexpr uint32_t kDecodeInRt = kDecodeInLt + 1;
constexpr uint32_t kDecodeFirstOut = kDecodeInRt + 1;
constexpr uint32_t decodeOutputCount(Variant v) { return uint32_t(speakerLayoutOf(v).channels()); }

// The headphone monitor's control ports: an Lt/Rt pair in, decoded to 5.1
// and heard through a measured set of head-related responses, two ears out.
// The ears lag the pair by the convolution's block, which the latency port says.
enum HeadphoneControlPort : uint32_t {
    kHeadphoneActive,         // 1 steers, 0 the passive matrix
    kHeadphoneSurroundDelay,  // ms, 0 .. 20
    kHeadphoneLatency,        // output: the decoder's lag and the convolution's block, in frames
    kHeadphoneLowLatency,     // 1: the four-band decoder, the block alone (last: the others keep their ordinals)
    kHeadphoneControlCount
};
constexpr uint32_t kHeadphoneInLt = kHeadphoneControlCount;
constexpr uint32_t kHeadphoneInRt = kHeadphoneInLt + 1;
constexpr uint32_t kHeadphoneOutLeft = kHeadphoneInRt + 1;
constexpr uint32_t kHeadphoneOutRight = kHeadphoneOutLeft + 1;
constexpr uint32_t kHeadphonePortCount = kHeadphoneOutRight + 1;
// The convolution's block: the monitor's latency, in frames.
constexpr uint32_t kHeadphoneBlockFrames = 256;

// The discrete panners' control ports: a mono source straight onto the
// speakers, so the position, the bypass, the four channel levels and the LFE
// send; no encoder, no network, no limit, no Lt/Rt. Nothing is delayed: the
// latency port says 0, for hosts that look.
enum DiscreteControlPort : uint32_t {
    kDiscreteX,
    kDiscreteY,
    kDiscreteEnabled,  // 1 pans, 0 passes the input to FL and FR
    kDiscreteLevelLeft,
    kDiscreteLevelCentre,
    kDiscreteLevelRight,
    kDiscreteLevelSurround,
    kDiscreteLfe,       // 1: the LFE send on
    kDiscreteLfeLevel,  // its level in dB, -40 .. +10
    kDiscreteLatency,
    kDiscreteControlCount
};
static_assert(uint32_t(kDiscreteX) == uint32_t(kPortX) && uint32_t(kDiscreteY) == uint32_t(kPortY),
              "x and y are the first two ports of every panner");
constexpr bool isDiscrete(Variant v) { return v == Variant::discrete51 || v == Variant::discrete71; }
// One input after the controls, then the speakers in WAVE (and ffmpeg's) order:
// 5.1 FL FR FC LFE Ls Rs, 7.1 FL FR FC LFE BL BR SL SR.
constexpr uint32_t kDiscreteIn = kDiscreteControlCount;
constexpr uint32_t kDiscreteFirstOut = kDiscreteIn + 1;
constexpr uint32_t discreteOutputCount(Variant v) { return uint32_t(speakerLayoutOf(v).channels()); }

constexpr uint32_t kNoPort = ~0u;
// The port index of a panner's control in the variant (kNoPort: it has none).
constexpr uint32_t controlIndex(Variant v, ControlPort c) {
    return v != Variant::mono || c < kPortInput ? uint32_t(c) : c == kPortInput ? kNoPort : uint32_t(c) - 1;
}
constexpr uint32_t controlPortCount(Variant v) {
    return v == Variant::fold ? uint32_t(kFoldControlCount)
           : isDiscrete(v)    ? uint32_t(kDiscreteControlCount)
           : isDecoder(v)     ? uint32_t(kDecodeControlCount)
           : v == Variant::headphones ? uint32_t(kHeadphoneControlCount)
           : v == Variant::mono ? uint32_t(kControlPortCount) - 1 : uint32_t(kControlPortCount);
}
constexpr uint32_t firstAudioPort(Variant v) { return controlPortCount(v); }
constexpr uint32_t inputPortCount(Variant v) { return v == Variant::stereo ? 2 : 1; }
constexpr uint32_t portCount(Variant v) {
    return v == Variant::fold  ? kFoldPortCount
           : isDiscrete(v)     ? kDiscreteFirstOut + discreteOutputCount(v)
           : isDecoder(v)      ? kDecodeFirstOut + decodeOutputCount(v)
           : v == Variant::headphones ? kHeadphonePortCount
                               : controlPortCount(v) + inputPortCount(v) + 2;
}
constexpr uint32_t inLeftPort(Variant v) { return firstAudioPort(v); }
// The mono variant reads its one input as both channels.
constexpr uint32_t inRightPort(Variant v) { return v == Variant::stereo ? firstAudioPort(v) + 1 : firstAudioPort(v); }
constexpr uint32_t outLtPort(Variant v) { return firstAudioPort(v) + inputPortCount(v); }
constexpr uint32_t outRtPort(Variant v) { return firstAudioPort(v) + inputPortCount(v) + 1; }
struct PluginInfo {
    Variant variant;
    uint32_t ladspaId;         // fixed for ever: hosts store it in their projects
    const char* ladspaLabel;   // no spaces
    const char* name;
    const char* uri;           // LV2; short, since ffmpeg needs each ':' escaped
    const char* lv2Symbol;     // the plug-in's prefix in the generated Turtle
    const PortInfo* ports;
    uint32_t portCount;
};

const PluginInfo& pluginInfo(Variant v);

// Every plug-in of the table, in the order of the descriptors' indices
// (LADSPA's and LV2's), which is the order of Variant: the formats' lists are
// built from it.
constexpr Variant kVariants[] = {Variant::stereo,     Variant::mono,     Variant::fold,    Variant::discrete51,
                                 Variant::discrete71, Variant::decode51, Variant::decode40, Variant::headphones};
constexpr uint32_t kVariantCount = sizeof kVariants / sizeof kVariants[0];
constexpr bool variantsInOrder() {
    for (uint32_t i = 0; i < kVariantCount; ++i)
        if (uint32_t(kVariants[i]) != i) return false;
    return true;
}
static_assert(variantsInOrder(), "a descriptor's index is its variant");

constexpr uint32_t maxPortCount() {
    uint32_t most = 0;
    for (Variant v : kVariants) most = portCount(v) > most ? portCount(v) : most;
    return most;
}
constexpr uint32_t kMaxPortCount = maxPortCount();

// The index of the variant's port with this designation (its bypass, its
// latency report), or kNoPort.
inline uint32_t designatedPort(const PluginInfo& info, Designation d) {
    for (uint32_t p = 0; p < info.portCount; ++p)
        if (info.ports[p].designation == d) return p;
    return kNoPort;
}

constexpr const char* kMaker = "Corvantine";
constexpr const char* kCopyright = "MIT";  // LADSPA's Copyright field names the licence
constexpr const char* kLv2BinaryName = "corvantine.so";

}  // namespace corv::ports
