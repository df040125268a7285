// The layer the CLAP and VST3 wrappers share (HostedInstance, FieldEditor):
// the value text hosts show and parse, the state's rules, the window's pixels
// and gestures, and the host's main thread and GUI beside a running process.
// The threads case sits in this program because the thread-sanitizer stage of
// scripts/test builds this one, where a race between them would show.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "plugins/hosted/field_editor.h"
#include "plugins/hosted/hosted_instance.h"

namespace corv::hosted {
namespace {

using ports::Variant;

struct TextCase {
    Variant variant;
    uint32_t id;
    double value;
    const char* text;
};
constexpr TextCase kTexts[] = {
    {Variant::stereo, ports::kPortLevelLeft, 0.0, "+0.00 dB"},
    {Variant::stereo, ports::kPortLevelLeft, 3.02376, "+3.02 dB"},    // the slider's top
    {Variant::stereo, ports::kPortLevelLeft, -100.0, "-14.56 dB"},    // cut to the range
    {Variant::stereo, ports::kPortEncoder, 1.0, "Simple"},
    {Variant::stereo, ports::kPortInput, 0.4, "Left"},                // rounded to the choice
    {Variant::stereo, ports::kPortEnabled, 1.0, "On"},                // the bypass parameter: bypassed
    {Variant::stereo, ports::kPortEnabled, 0.0, "Off"},
    {Variant::stereo, ports::kPortX, 100.6, "101"},
    {Variant::stereo, ports::kPortLimit, 40.0, "40 %"},
    {Variant::stereo, ports::kPortY, 0.0, "0"},                       // never "-0"
    {Variant::fold, ports::kFoldTrim, -6.5, "-6.50"},
    {Variant::decode51, ports::kDecodeActive, 0.0, "Off"},
};

TEST(HostedParameters, ValueTextAsHeard) {
    for (const TextCase& c : kTexts) {
        const Parameter* p = parameterById(c.variant, c.id);
        ASSERT_NE(p, nullptr) << c.text;
        EXPECT_EQ(valueText(*p, c.value), c.text) << int(c.variant) << " " << c.id;
    }
}

TEST(HostedParameters, TextBackToValue) {
    const Parameter* encoder = parameterById(Variant::stereo, ports::kPortEncoder);
    const Parameter* level = parameterById(Variant::stereo, ports::kPortLevelLt);
    const Parameter* bypass = parameterById(Variant::stereo, ports::kPortEnabled);
    double v = -1;
    EXPECT_TRUE(valueFromText(*encoder, "Simple", v) && v == 1.0);
    EXPECT_TRUE(valueFromText(*level, "+1.50 dB", v) && v == 1.5);
    EXPECT_TRUE(valueFromText(*level, "99", v) && v == level->maximum);  // cut to the range
    EXPECT_TRUE(valueFromText(*bypass, "On", v) && v == 1.0);
    EXPECT_FALSE(valueFromText(*level, "loud", v));
    EXPECT_FALSE(valueFromText(*level, "nan", v));
    EXPECT_FALSE(valueFromText(*bypass, "maybe", v));
}

TEST(HostedParameters, BypassIsTheEnabledPortTurned) {
    const Parameter* bypass = parameterById(Variant::fold, ports::kFoldEnabled);
    ASSERT_NE(bypass, nullptr);
    EXPECT_TRUE(bypass->bypass);
    EXPECT_EQ(bypass->defaultValue, 0.0);  // enabled by default
    HostedInstance h(Variant::fold);
    EXPECT_TRUE(h.setValue(ports::kFoldEnabled, 1.0));
    EXPECT_NE(h.saveState().find("\nenabled 0\n"), std::string::npos);  // stored as the port says
    EXPECT_EQ(h.value(ports::kFoldEnabled), 1.0);
    EXPECT_FALSE(h.setValue(ports::kFoldLatency, 3.0));  // an output is no parameter
}

TEST(HostedState, RoundTripAndForeignText) {
    HostedInstance a(Variant::stereo), b(Variant::stereo);
    a.setValue(ports::kPortX, 100);
    a.setValue(ports::kPortLevelLeft, 1.5);
    a.setValue(ports::kPortNetwork, 1);
    b.setValue(ports::kPortY, 200);  // loading gives the defaults first, then the state
    ASSERT_TRUE(b.loadState(a.saveState()));
    EXPECT_EQ(b.saveState(), a.saveState());
    EXPECT_EQ(b.value(ports::kPortY), 0.0);

    EXPECT_FALSE(b.loadState("not ours\nx 3\n"));
    EXPECT_EQ(b.value(ports::kPortX), 100.0);  // unchanged by text that is not ours
    ASSERT_TRUE(b.loadState("corvantine-state 1\nx 9999\nlevel_l nan\nnobody 3\ny\n"));
    EXPECT_EQ(b.value(ports::kPortX), 511.0);                                       // cut to the range
    EXPECT_EQ(b.value(ports::kPortLevelLeft), 0.0);                                 // not a number: the default
}

// The latency a host is told before the audio thread has run (VST3 asks the
// controller's values) is the one the running instance then reports.
TEST(HostedLatency, AsTheValuesWillGiveIt) {
    HostedInstance running(Variant::stereo), values(Variant::stereo);
    ASSERT_TRUE(running.activate(48000));
    const uint32_t classic = values.latencyWith(48000);
    EXPECT_EQ(classic, running.latencyFrames());
    EXPECT_GT(classic, 0u);
    for (const auto& [id, value] : {std::pair{uint32_t(ports::kPortEncoder), 1.0}, {uint32_t(ports::kPortNetwork), 1.0}}) {
        values.setValue(id, value);
        running.setValue(id, value);
        std::vector<float> l(64), r(64), lt(64), rt(64);
        const float* in[] = {l.data(), r.data()};
        float* out[] = {lt.data(), rt.data()};
        running.beginBlock(in, out, 64);
        running.endBlock();
        EXPECT_EQ(values.latencyWith(48000), running.latencyFrames()) << id;
    }
    values.setValue(ports::kPortNetwork, 0);
    EXPECT_EQ(values.latencyWith(48000), 0u);  // the simple encoder passes the fronts straight
    // The decoder's low-latency choice drops the tile core's lag.
    HostedInstance decoder(Variant::decode51);
    ASSERT_TRUE(decoder.activate(48000));
    EXPECT_EQ(decoder.latencyWith(48000), decoder.latencyFrames());
    EXPECT_GT(decoder.latencyFrames(), 0u);
    decoder.setValue(ports::kDecodeLowLatency, 1);
    EXPECT_EQ(decoder.latencyWith(48000), 0u);
}

TEST(HostedBuses, SpeakersOfEveryVariant) {
    struct BusCase {
        Variant variant;
        uint32_t in, out;
        SpeakerRole lastOut;
    };
    constexpr BusCase kBuses[] = {
        {Variant::stereo, 2, 2, SpeakerRole::frontRight},   {Variant::mono, 1, 2, SpeakerRole::frontRight},
        {Variant::fold, 6, 2, SpeakerRole::frontRight},     {Variant::discrete51, 1, 6, SpeakerRole::backRight},
        {Variant::discrete71, 1, 8, SpeakerRole::sideRight}, {Variant::decode51, 2, 6, SpeakerRole::backRight},
        {Variant::decode40, 2, 4, SpeakerRole::backCentre}, {Variant::headphones, 2, 2, SpeakerRole::frontRight},
    };
    for (const BusCase& c : kBuses) {
        const Bus in = inputBus(c.variant), out = outputBus(c.variant);
        EXPECT_EQ(in.channels, c.in) << int(c.variant);
        EXPECT_EQ(out.channels, c.out) << int(c.variant);
        EXPECT_EQ(int32_t(out.speakers.channels), int32_t(c.out)) << int(c.variant);
        EXPECT_EQ(out.speakers.role[c.out - 1], c.lastOut) << int(c.variant);
        // The ports of a bus are the port table's run of that kind.
        const ports::PluginInfo& info = ports::pluginInfo(c.variant);
        for (uint32_t k = 0; k < out.channels; ++k)
            EXPECT_EQ(info.ports[out.firstPort + k].kind, ports::PortKind::audioOut) << int(c.variant);
    }
}

// A sink as the VST3 controller is: each edit straight to the values.
struct Recorder final : EditSink {
    HostedInstance* target = nullptr;
    std::vector<std::string> log;
    void beginEdit(uint32_t id) override { log.push_back("begin " + std::to_string(id)); }
    void performEdit(uint32_t id, double v) override {
        log.push_back("value " + std::to_string(id) + " " + std::to_string(int(v)));
        if (target) target->setValue(id, v);
    }
    void endEdit(uint32_t id) override { log.push_back("end " + std::to_string(id)); }
};

TEST(FieldEditorWindow, CornersAndOneGesture) {
    int16_t x, y;
    FieldEditor::fieldAt(2, 2, 320, 320, x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    FieldEditor::fieldAt(317, 317, 320, 320, x, y);
    EXPECT_EQ(x, 511);
    EXPECT_EQ(y, 255);
    FieldEditor::fieldAt(-50, 900, 320, 320, x, y);  // outside: cut to the field
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 255);
    FieldEditor::fieldAt(199, 160, 400, 320, x, y);  // wider than high: the square centred (x 255 at 159 + 40)
    EXPECT_EQ(x, 255);

    HostedInstance h(Variant::stereo);
    Recorder sink;
    FieldEditor editor(h, sink);
    ASSERT_TRUE(editor.editable());
    uint32_t w = 0, h2 = 0;
    editor.size(1, w, h2);
    EXPECT_EQ(w, 320u);
    EXPECT_EQ(h2, 320u + 7 * 20);  // six levels and the limit under the field
    EXPECT_TRUE(editor.press(2, 2, w, h2));
    editor.drag(160, 2, w, h2);
    editor.drag(160, 2, w, h2);  // no move, no value
    editor.drag(317, 2, w, h2);
    editor.release();
    const std::vector<std::string> want = {"begin 0", "begin 1", "value 0 0", "value 1 0", "value 0 256",
                                           "value 0 511", "end 0", "end 1"};
    EXPECT_EQ(sink.log, want);

    // The third row is the right level: a drag along it, from its track's left end to past its right.
    sink.log.clear();
    const FieldEditor::Layout l = editor.layout(w, h2);
    const int32_t row = int32_t(l.side + 2 * l.rowHeight + l.rowHeight / 2);
    EXPECT_TRUE(editor.press(int32_t(l.trackLeft), row, w, h2));
    editor.drag(int32_t(w) + 50, row + 40, w, h2);  // held to its row, cut to its range
    editor.release();
    const std::vector<std::string> level = {"begin 7", "value 7 -14", "value 7 3", "end 7"};
    EXPECT_EQ(sink.log, level);
    EXPECT_EQ(editor.rowTexts(w, h2)[2].label, "Right");
    EXPECT_EQ(editor.rowTexts(w, h2)[6].label, "Limit");
    EXPECT_FALSE(editor.press(5, int32_t(h2) - 1 + 30, w, h2));  // below the last row

    HostedInstance decoder(Variant::decode51);
    FieldEditor readOnly(decoder, sink);
    EXPECT_FALSE(readOnly.press(100, 100, 320, 320));
}

// The panner's window keeps the trail of the last second, not the inline
// display's last points: the source moved for 1.5 s leaves the points of its
// last second, and once it has stood still for a second only the dot is left.
TEST(FieldEditorWindow, TrailOfTheLastSecond) {
    HostedInstance h(Variant::stereo);
    Recorder sink;
    FieldEditor editor(h, sink);
    uint32_t w = 0, hh = 0;
    editor.size(1, w, hh);
    const int32_t side = int32_t(editor.layout(w, hh).side);
    constexpr uint32_t kTickMs = 20;
    constexpr int16_t kY = 64;  // off the guides
    auto shown = [&](int16_t fieldX) {  // the trail's (or the dot's) colour where the source was
        const FieldPicture picture = editor.picture(w, hh, kTickMs);
        int32_t px, py;
        FieldDisplay::fieldPixel(side, fieldX, kY, px, py);
        const uint32_t c = picture.pixels[size_t(py) * size_t(picture.width) + size_t(px)];
        return c != FieldDisplay::kField && c != FieldDisplay::kBackground;
    };
    int16_t x = 0;
    for (uint32_t tick = 0; tick < 75; ++tick) {  // 1.5 s, 6 steps of x a tick
        x = int16_t(6 * tick);
        h.setValue(ports::kPortX, x);
        h.setValue(ports::kPortY, kY);
        shown(x);
    }
    EXPECT_TRUE(shown(x - 6 * 45)) << "where the source was 0.9 s ago";
    EXPECT_TRUE(shown(x - 6 * 30)) << "where the source was 0.6 s ago";
    EXPECT_FALSE(shown(x - 6 * 62)) << "where the source was 1.25 s ago";
    for (uint32_t tick = 0; tick < 52; ++tick) shown(x);  // still for just over a second
    EXPECT_FALSE(shown(x - 6 * 20));
    EXPECT_TRUE(shown(x));  // the dot
}

// The host's main thread sets, reads and saves values and draws the window
// while its audio thread processes with changes at offsets.
TEST(HostedThreads, MainThreadAndWindowBesideProcess) {
    HostedInstance h(Variant::stereo);
    ASSERT_TRUE(h.activate(48000));
    constexpr uint32_t kFrames = 256;
    std::atomic<bool> done{false};
    std::thread audio([&] {
        std::vector<float> l(kFrames, 0.25f), r(kFrames, -0.25f), lt(kFrames), rt(kFrames);
        const float* in[] = {l.data(), r.data()};
        float* out[] = {lt.data(), rt.data()};
        for (uint32_t block = 0; block < 400; ++block) {
            h.beginBlock(in, out, kFrames);
            h.change(block % kFrames, ports::kPortX, double(block % 512));
            h.change(kFrames - 1, ports::kPortY, double(block % 256));
            h.endBlock();
        }
        done = true;
    });
    Recorder sink;
    sink.target = &h;
    FieldEditor editor(h, sink);
    for (uint32_t n = 0; !done; ++n) {
        h.setValue(ports::kPortLevelLeft, double(n % 7) - 3.0);
        EXPECT_LE(h.value(ports::kPortX), 511.0);
        const std::string state = h.saveState();
        if (n % 16 == 0) h.loadState(state);
        editor.press(int32_t(n % 320), 10, 320, 320);
        editor.drag(int32_t((n * 7) % 320), int32_t(n % 320), 320, 320);
        editor.release();
        const FieldPicture picture = editor.picture(320, 320, 30);
        EXPECT_EQ(picture.width, 320);
    }
    audio.join();
    EXPECT_LT(h.latencyFrames(), 1024u);
}

}  // namespace
}  // namespace corv::hosted
