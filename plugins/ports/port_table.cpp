/*
 * Describes the ports and identity of each plug-in variant as compile-time constants, which the
 * build-time writers and the LV2 entry read. Small constexpr builders each fill one port record,
 * macros repeat the runs of ports that variants share, and one array per variant strings them
 * together. A row's place in its array is its port index, the number the Turtle writer prints and
 * an LV2 host connects by, so reordering rows changes the plug-in's interface. pluginInfo() is the
 * single way out. Nothing here is built at run time or modified, so it can be called at any time,
 * even during another static's initialisation.
 */
#include "plugins/ports/port_table.h"

namespace corv::ports {

namespace {

// The level sliders' ends, float(levelDecibels(0)) and float(levelDecibels(1000));
// a test holds them to the level law.
constexpr float kLevelTopDb = 3.02376f;
constexpr float kLevelBottomDb = -14.55624f;

// The port records keep the address of these arrays, which a constexpr record can only do because
// they have static storage.
constexpr ScalePoint kInputPoints[] = {{0, "Left"}, {1, "Right"}, {2, "Both"}};
constexpr ScalePoint kEncoderPoints[] = {{0, "Full"}, {1, "Simple"}};
// The full encoder's phase network: the three band sections of the block
// render, or the wideband quadrature pair.
constexpr ScalePoint kNetworkPoints[] = {{0, "Classic"}, {1, "Wideband"}};

// The braces fill symbol, name, kind, minimum, maximum and default in that order; the other fields
// are set by name. The default of 0 dB lies inside the range, not at its top.
constexpr PortInfo level(const char* symbol, const char* name) {
    PortInfo p{symbol, name, PortKind::controlIn, kLevelBottomDb, kLevelTopDb, 0.0f};
    p.unit = Unit::decibels;
    return p;
}

// Both ends are inclusive. The integer flag makes the Turtle writer add lv2:integer and the effect
// writer leave out its decimals.
constexpr PortInfo integerControl(const char* symbol, const char* name, float lo, float hi, float def) {
    PortInfo p{symbol, name, PortKind::controlIn, lo, hi, def};
    p.integer = true;
    return p;
}

// N is deduced from the array, so the count always fits the points: 3 for kInputPoints, 2 for
// kEncoderPoints. That the values lie within lo and hi is left to the caller. With kInputPoints
// the effect writer's list becomes "0;1;2" with the labels "Left,Right,Both".
template <uint32_t N>
constexpr PortInfo enumControl(const char* symbol, const char* name, float lo, float hi, float def,
                               const ScalePoint (&points)[N]) {
    PortInfo p = integerControl(symbol, name, lo, hi, def);
    p.enumeration = true;
    p.scalePoints = points;
    p.scalePointCount = N;
    return p;
}

// Defaults to 1, so the plug-in starts switched on. It carries no scale points, and the Turtle
// writer then supplies Off and On itself. The designation is what finds this port, as its index
// differs between variants.
constexpr PortInfo enabledControl() {
    PortInfo p{"enabled", "Enabled", PortKind::controlIn, 0, 1, 1};
    p.integer = true;
    p.toggled = true;
    p.designation = Designation::enabled;
    return p;
}

constexpr PortInfo limitControl() {
    PortInfo p = integerControl("limit", "Surround limit", 0, 100, 0);
    p.unit = Unit::percent;
    return p;
}

// An output control, so the Turtle writer gives it a range but no default. LADSPA hosts by
// convention look for an output control named exactly "latency", so the name stays in lower case.
// Variants with another range start from this record and overwrite its ends.
constexpr PortInfo latencyReport() {
    PortInfo p{"latency", "latency", PortKind::controlOut, 0, 1023, 0};
    p.integer = true;
    p.designation = Designation::latency;
    p.unit = Unit::frames;
    return p;
}

// The default x of 255 is the whole step just below the middle of 0 to 511 (255.5). The effect
// writer recognises the position by the exact symbols "x" and "y".
#define CORV_POSITION_PORTS                                                           \
    integerControl("x", "Position X", 0, 511, 255), integerControl("y", "Position Y (rear)", 0, 255, 0)

// Eleven ports, shared by the stereo and mono panners. A row added here moves every later port of
// both, the audio ports included.
#define CORV_CONTROL_PORTS                                                            \
    enumControl("encoder", "Encoder", 0, 1, 0, kEncoderPoints),                       \
        enabledControl(),                                                             \
        level("level_l", "Left level"), level("level_c", "Centre level"),             \
        level("level_r", "Right level"), level("level_s", "Surround level"),          \
        level("level_lt", "Lt level"), level("level_rt", "Rt level"),                 \
        limitControl(),                                                               \
        enumControl("network", "Phase network", 0, 1, 0, kNetworkPoints),             \
        latencyReport()

// Indices: x 0, y 1, input 2, the shared controls 3 to 13 with latency last, inputs 14 and 15,
// outputs 16 and 17. This is the one table with two audio inputs, two outputs, x and y, so it
// alone gets a video editor effect.
constexpr PortInfo kStereoPorts[] = {
    CORV_POSITION_PORTS,
    enumControl("input", "Input channel", 0, 2, 2, kInputPoints),
    CORV_CONTROL_PORTS,
    {"in_l", "Input L", PortKind::audioIn},
    {"in_r", "Input R", PortKind::audioIn},
    {"out_lt", "Output Lt", PortKind::audioOut},
    {"out_rt", "Output Rt", PortKind::audioOut},
};

// Without the input selector each shared control sits one lower than in the stereo table: enabled
// is 3 here and 4 there. An index is therefore only valid together with its variant.
constexpr PortInfo kMonoPorts[] = {
    CORV_POSITION_PORTS,
    CORV_CONTROL_PORTS,
    {"in", "Input", PortKind::audioIn},
    {"out_lt", "Output Lt", PortKind::audioOut},
    {"out_rt", "Output Rt", PortKind::audioOut},
};

#undef CORV_CONTROL_PORTS
#undef CORV_POSITION_PORTS

constexpr PortInfo toggle(const char* symbol, const char* name, float def) {
    PortInfo p{symbol, name, PortKind::controlIn, 0, 1, def};
    p.integer = true;
    p.toggled = true;
    return p;
}

// In dB, but not a level: a level snaps to the sliders' steps and range.
constexpr PortInfo trimControl() { return PortInfo{"trim", "Trim (dB)", PortKind::controlIn, -24, 0, 0}; }

// No position and no surround limit, as the six inputs already are speakers. Controls take 0 to
// 11, inputs 12 to 17, outputs 18 and 19. The Turtle writer gives the k-th input the k-th speaker
// of its 5.1 list, so the inputs must stay in the order FL, FR, FC, LFE, back left, back right.
constexpr PortInfo kFoldPorts[] = {
    enumControl("encoder", "Encoder", 0, 1, 0, kEncoderPoints),
    enabledControl(),
    level("level_l", "Left level"), level("level_c", "Centre level"),
    level("level_r", "Right level"), level("level_s", "Surround level"),
    level("level_lt", "Lt level"), level("level_rt", "Rt level"),
    enumControl("network", "Phase network", 0, 1, 0, kNetworkPoints),
    toggle("lfe", "LFE into L and R", 0),
    trimControl(),
    latencyReport(),
    {"in_fl", "Input FL", PortKind::audioIn},
    {"in_fr", "Input FR", PortKind::audioIn},
    {"in_fc", "Input FC", PortKind::audioIn},
    {"in_lfe", "Input LFE", PortKind::audioIn},
    {"in_bl", "Input BL/SL", PortKind::audioIn},
    {"in_br", "Input BR/SR", PortKind::audioIn},
    {"out_lt", "Output Lt", PortKind::audioOut},
    {"out_rt", "Output Rt", PortKind::audioOut},
};
// Holds the number of rows only; two rows swapped would still pass.
static_assert(sizeof kFoldPorts / sizeof kFoldPorts[0] == kFoldPortCount);

// The LFE send's level: dB, but not a level slider's (its range is the send's).
constexpr PortInfo lfeLevelControl() {
    PortInfo p{"lfe_level", "LFE send level (dB)", PortKind::controlIn, -40, 10, 0};
    return p;
}

// Minimum and maximum are both 0, so the port exists for hosts that look for it but has one
// possible value.
constexpr PortInfo zeroLatencyReport() {
    PortInfo p = latencyReport();
    p.maximum = 0;
    return p;
}

// x and y are written out because the position macro is already undefined here. There is no
// encoder, network or Lt/Rt level, since the outputs are speaker feeds. The shared rows fill 0 to
// 14, with the input at 10 and the outputs from 11, so each table's surrounds begin at 15.
#define CORV_DISCRETE_CONTROLS                                                        \
    integerControl("x", "Position X", 0, 511, 255), integerControl("y", "Position Y (rear)", 0, 255, 0), \
        enabledControl(), level("level_l", "Left level"), level("level_c", "Centre level"),             \
        level("level_r", "Right level"), level("level_s", "Surround level"),                           \
        toggle("lfe", "LFE send", 0), lfeLevelControl(), zeroLatencyReport(),                          \
        {"in", "Input", PortKind::audioIn}, {"out_fl", "Output FL", PortKind::audioOut},              \
        {"out_fr", "Output FR", PortKind::audioOut}, {"out_fc", "Output FC", PortKind::audioOut},       \
        {"out_lfe", "Output LFE", PortKind::audioOut}

// ffmpeg names a 6-channel stream's surrounds SL SR and a WAV file's mask may
// say BL BR: the same two speakers, fourth and fifth after the LFE.
constexpr PortInfo kDiscrete51Ports[] = {
    CORV_DISCRETE_CONTROLS,
    {"out_ls", "Output Ls", PortKind::audioOut},
    {"out_rs", "Output Rs", PortKind::audioOut},
};
// Backs come before sides, the order in which the Turtle writer's 7.1 list names the speakers.
constexpr PortInfo kDiscrete71Ports[] = {
    CORV_DISCRETE_CONTROLS,
    {"out_bl", "Output BL", PortKind::audioOut},
    {"out_br", "Output BR", PortKind::audioOut},
    {"out_sl", "Output SL", PortKind::audioOut},
    {"out_sr", "Output SR", PortKind::audioOut},
};
#undef CORV_DISCRETE_CONTROLS
// The port loops run to the count in PluginInfo, so a count larger than the array would read past
// its end.
static_assert(sizeof kDiscrete51Ports / sizeof kDiscrete51Ports[0] == portCount(Variant::discrete51));
static_assert(sizeof kDiscrete71Ports / sizeof kDiscrete71Ports[0] == portCount(Variant::discrete71));

// Not marked as integer, so fractions of a millisecond are allowed.
constexpr PortInfo surroundDelayControl() {
    return PortInfo{"surround_delay", "Surround delay (ms)", PortKind::controlIn, 0, 20, 15};
}

// The decoders: the fronts are not delayed, so the latency port says 0.
// The decoders' lag: the tile core's frame (1024 at 48 kHz, at most 16384
// at the highest rates), 0 for the low-latency core.
constexpr PortInfo decoderLatencyReport() {
    // The minimum stays 0 from latencyReport(), which the low-latency core needs.
    PortInfo p = latencyReport();
    p.maximum = 16384, p.defaultValue = 1024;
    return p;
}

// The latency output sits at index 2, between the controls, so the control inputs are 0, 1 and 3.
// Audio inputs are 4 and 5 and the fronts 6 to 8; each table's own outputs follow from 9.
#define CORV_DECODE_PORTS                                                                          \
    toggle("active", "Active steering", 1), surroundDelayControl(), decoderLatencyReport(),        \
        toggle("low_latency", "Low latency (four-band decoder)", 0),                                \
        {"in_lt", "Input Lt", PortKind::audioIn}, {"in_rt", "Input Rt", PortKind::audioIn},         \
        {"out_fl", "Output FL", PortKind::audioOut}, {"out_fr", "Output FR", PortKind::audioOut},   \
        {"out_fc", "Output FC", PortKind::audioOut}

constexpr PortInfo kDecode51Ports[] = {
    CORV_DECODE_PORTS,
    {"out_lfe", "Output LFE (silent)", PortKind::audioOut},
    {"out_bl", "Output BL/SL", PortKind::audioOut},
    {"out_br", "Output BR/SR", PortKind::audioOut},
};
constexpr PortInfo kDecode40Ports[] = {
    CORV_DECODE_PORTS,
    {"out_s", "Output S (BC)", PortKind::audioOut},
};
#undef CORV_DECODE_PORTS
static_assert(sizeof kDecode51Ports / sizeof kDecode51Ports[0] == portCount(Variant::decode51));
static_assert(sizeof kDecode40Ports / sizeof kDecode40Ports[0] == portCount(Variant::decode40));

// The headphone block adds its frames to the decoder's lag at all three points. The minimum is
// thus one block, not 0, even with the low-latency core.
constexpr PortInfo headphoneLatencyReport() {
    PortInfo p = latencyReport();
    p.minimum = float(kHeadphoneBlockFrames), p.maximum = float(16384 + kHeadphoneBlockFrames);
    p.defaultValue = float(1024 + kHeadphoneBlockFrames);
    return p;
}
// The first six rows repeat the decoders' controls and inputs in the same order; only the outputs,
// at 6 and 7, differ.
constexpr PortInfo kHeadphonePorts[] = {
    toggle("active", "Active steering", 1), surroundDelayControl(), headphoneLatencyReport(),
    toggle("low_latency", "Low latency (four-band decoder)", 0),
    {"in_lt", "Input Lt", PortKind::audioIn}, {"in_rt", "Input Rt", PortKind::audioIn},
    {"out_left", "Left ear", PortKind::audioOut}, {"out_right", "Right ear", PortKind::audioOut},
};
static_assert(sizeof kHeadphonePorts / sizeof kHeadphonePorts[0] == portCount(Variant::headphones));

static_assert(sizeof kStereoPorts / sizeof kStereoPorts[0] == portCount(Variant::stereo));
static_assert(sizeof kMonoPorts / sizeof kMonoPorts[0] == portCount(Variant::mono));

// The LADSPA id and label name the effect's tag and file, here ladspa.4720 and
// ladspa_corvantine_pan.xml. The LV2 entry finds the variant by comparing URIs, so each must be
// unique.
constexpr PluginInfo kStereo{Variant::stereo,   4720,        "corvantine_pan", "Corvantine surround panner",
                             "urn:corvantine:pan", "pan", kStereoPorts, portCount(Variant::stereo)};
constexpr PluginInfo kMono{Variant::mono,        4721,          "corvantine_pan_mono",
                           "Corvantine surround panner (mono)", "urn:corvantine:pan-mono", "pan_mono",
                           kMonoPorts,           portCount(Variant::mono)};

constexpr PluginInfo kFold{Variant::fold,       4722,           "corvantine_fold",
                           "Corvantine 5.1 fold-down", "urn:corvantine:fold", "fold",
                           kFoldPorts,          kFoldPortCount};

constexpr PluginInfo kDiscrete51{Variant::discrete51, 4723, "corvantine_pan_51", "Corvantine 5.1 panner (mono in)",
                                 "urn:corvantine:pan51", "pan51", kDiscrete51Ports, portCount(Variant::discrete51)};
constexpr PluginInfo kDiscrete71{Variant::discrete71, 4724, "corvantine_pan_71", "Corvantine 7.1 panner (mono in)",
                                 "urn:corvantine:pan71", "pan71", kDiscrete71Ports, portCount(Variant::discrete71)};

constexpr PluginInfo kDecode51{Variant::decode51,    4725, "corvantine_decode_51", "Corvantine matrix decoder (5.1 out)",
                               "urn:corvantine:decode51", "decode51", kDecode51Ports, portCount(Variant::decode51)};
constexpr PluginInfo kDecode40{Variant::decode40,    4726, "corvantine_decode_40", "Corvantine matrix decoder (4.0 out)",
                               "urn:corvantine:decode40", "decode40", kDecode40Ports, portCount(Variant::decode40)};

constexpr PluginInfo kHeadphones{Variant::headphones, 4727, "corvantine_headphones",
                                 "Corvantine headphone monitor (decoded 5.1)", "urn:corvantine:headphones",
                                 "headphones", kHeadphonePorts, kHeadphonePortCount};

}  // namespace

// The reference is to a constant that lives as long as the module, so callers may keep it and the
// pointers in it, as the LV2 descriptors do with the URI.
const PluginInfo& pluginInfo(Variant v) {
    switch (v) {
        case Variant::stereo: return kStereo;
        case Variant::mono: return kMono;
        case Variant::fold: return kFold;
        case Variant::discrete51: return kDiscrete51;
        case Variant::discrete71: return kDiscrete71;
        case Variant::decode51: return kDecode51;
        case Variant::decode40: return kDecode40;
        case Variant::headphones: return kHeadphones;
    }
    // Reached only by a value that no case names; the function must still return a reference.
    return kStereo;
}

}  // namespace corv::ports
