// The inline display as a host uses it, through lilv: the plug-in loaded from
// the built bundle with the queue_draw feature, run at several positions, its
// render() called as a GUI thread would. The position's dot lands on its pixel;
// a redraw is asked for only when the position moved. With
// CORV_INLINE_DISPLAY_BMP=FILE set, the 5.1 panner's picture along a sweep is
// written there (scripts/make-docs-pictures makes the documentation's PNG of it).
#include <gtest/gtest.h>
#include <lilv/lilv.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "plugins/common/field_display.h"
#include "plugins/ports/port_table.h"

using namespace corv;
using namespace corv::ports;

namespace {

constexpr const char* kInterface = "http://harrisonconsoles.com/lv2/inlinedisplay#interface";
constexpr const char* kQueueDraw = "http://harrisonconsoles.com/lv2/inlinedisplay#queue_draw";

// The extension's structures as the host side sees them.
struct Surface {
    unsigned char* data;
    int width, height, stride;
};
struct DisplayInterface {
    void* (*render)(void*, uint32_t, uint32_t);  // returns the Surface
};
struct QueueDraw {
    void* handle;
    void (*queueDraw)(void*);
};

struct World {
    LilvWorld* world = lilv_world_new();
    World() {
        LilvNode* bundle = lilv_new_file_uri(world, nullptr, CORV_LV2_BUNDLE "/");
        lilv_world_load_bundle(world, bundle);
        lilv_node_free(bundle);
    }
    ~World() { lilv_world_free(world); }
    const LilvPlugin* plugin(const char* uri) const {
        LilvNode* node = lilv_new_uri(world, uri);
        const LilvPlugin* p = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), node);
        lilv_node_free(node);
        return p;
    }
};

const World& world() {
    static World w;
    return w;
}

// One instance with every port connected, a counter behind queue_draw.
class Host {
public:
    static constexpr uint32_t kFrames = 1024;  // over 1/50 s at 48 kHz: each move leaves a trail point

    explicit Host(Variant v) : info_(pluginInfo(v)), controls_(info_.portCount), audio_(info_.portCount) {
        const LilvPlugin* p = world().plugin(info_.uri);
        EXPECT_NE(p, nullptr) << info_.uri;
        if (!p) return;
        LilvNode* iface = lilv_new_uri(world().world, kInterface);
        EXPECT_TRUE(lilv_plugin_has_extension_data(p, iface)) << "the Turtle names the interface";
        lilv_node_free(iface);
        queue_ = {this, [](void* self) { ++static_cast<Host*>(self)->redraws; }};
        feature_ = {kQueueDraw, &queue_};
        const LV2_Feature* features[] = {&feature_, nullptr};
        instance_ = lilv_plugin_instantiate(p, 48000, features);
        EXPECT_NE(instance_, nullptr);
        if (!instance_) return;
        for (uint32_t i = 0; i < info_.portCount; ++i) {
            const PortInfo& port = info_.ports[i];
            controls_[i] = port.defaultValue;
            audio_[i].assign(kFrames, 0.0f);
            lilv_instance_connect_port(instance_, i, port.isControl() ? &controls_[i] : audio_[i].data());
        }
        lilv_instance_activate(instance_);
        display_ = static_cast<const DisplayInterface*>(lilv_instance_get_extension_data(instance_, kInterface));
        EXPECT_NE(display_, nullptr);
    }
    ~Host() {
        if (instance_) lilv_instance_free(instance_);
    }
    bool ok() const { return instance_ && display_; }

    void set(const char* symbol, float v) {
        for (uint32_t i = 0; i < info_.portCount; ++i)
            if (std::strcmp(info_.ports[i].symbol, symbol) == 0) controls_[i] = v;
    }
    // A tone on the named input times `scale` (the other inputs silent unless kept).
    void feed(const char* symbol, float scale = 1.0f, bool silenceOthers = true) {
        for (uint32_t i = 0; i < info_.portCount; ++i) {
            if (info_.ports[i].kind != PortKind::audioIn) continue;
            const bool on = std::strcmp(info_.ports[i].symbol, symbol) == 0;
            if (!on && !silenceOthers) continue;
            for (uint32_t k = 0; k < kFrames; ++k) audio_[i][k] = on ? float(((k % 50) / 50.0 - 0.5) * scale) : 0.0f;
        }
    }
    void run() { lilv_instance_run(instance_, kFrames); }
    Surface* render(uint32_t w, uint32_t h) {
        return static_cast<Surface*>(display_->render(lilv_instance_get_handle(instance_), w, h));
    }

    int redraws = 0;

private:
    const PluginInfo& info_;
    std::vector<float> controls_;
    std::vector<std::vector<float>> audio_;
    QueueDraw queue_{};
    LV2_Feature feature_{};
    LilvInstance* instance_ = nullptr;
    const DisplayInterface* display_ = nullptr;
};

uint32_t pixel(const Surface& s, int x, int y) {
    uint32_t v;
    std::memcpy(&v, s.data + size_t(y) * size_t(s.stride) + size_t(x) * 4, 4);
    return v;
}

// The field spans pixels 2 .. side - 3 both ways, worked out apart from the code.
void fieldPixel(int side, int x, int y, int& px, int& py) {
    px = 2 + int(double(x) * (side - 5) / 511.0 + 0.5);
    py = 2 + int(double(y) * (side - 5) / 255.0 + 0.5);
}

// The surface as a 32-bit top-down .bmp: ARGB32 in memory is the bitmap's B, G, R, A.
void writeBmp(const Surface& s, const char* path) {
    FILE* f = std::fopen(path, "wb");
    ASSERT_NE(f, nullptr) << path;
    const uint32_t bytes = uint32_t(s.width) * uint32_t(s.height) * 4;
    auto u32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, f); };
    auto u16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, f); };
    std::fwrite("BM", 1, 2, f);
    u32(14 + 40 + bytes), u32(0), u32(14 + 40);
    u32(40), u32(uint32_t(s.width)), u32(uint32_t(-s.height)), u16(1), u16(32), u32(0), u32(bytes), u32(2835), u32(2835),
        u32(0), u32(0);
    for (int y = 0; y < s.height; ++y) std::fwrite(s.data + size_t(y) * size_t(s.stride), 4, size_t(s.width), f);
    std::fclose(f);
}

}  // namespace

// The 5.1 panner along a few positions: one redraw per move and none while it
// holds; the dot on the last position, trail points on the earlier ones.
TEST(InlineDisplay, PannerDotLandsOnItsPixelAndRedrawsOnlyOnMoves) {
    for (Variant v : {Variant::discrete51, Variant::discrete71, Variant::mono, Variant::stereo}) {
        Host host(v);
        ASSERT_TRUE(host.ok()) << pluginInfo(v).uri;
        host.feed("in");
        struct Position { int x, y; };
        constexpr Position kPath[] = {{0, 0}, {128, 40}, {300, 120}, {511, 255}, {100, 200}};
        int expectedRedraws = 0;
        for (const Position& p : kPath) {
            host.set("x", float(p.x));
            host.set("y", float(p.y));
            host.run();
            EXPECT_EQ(host.redraws, ++expectedRedraws) << "a move asks for one redraw";
            host.run();
            EXPECT_EQ(host.redraws, expectedRedraws) << "a held position asks for none";
        }
        for (uint32_t width : {64u, 80u, 150u}) {
            Surface* s = host.render(width, 400);
            ASSERT_NE(s, nullptr);
            ASSERT_EQ(s->width, int(width));
            ASSERT_EQ(s->height, int(width)) << "a square field";
            ASSERT_EQ(s->stride, int(width) * 4);
            int px, py;
            fieldPixel(int(width), 100, 200, px, py);
            EXPECT_EQ(pixel(*s, px, py), FieldDisplay::kDot) << pluginInfo(v).uri << " " << width << " px";
            fieldPixel(int(width), 511, 255, px, py);
            const uint32_t trail = pixel(*s, px, py);
            EXPECT_TRUE(trail != FieldDisplay::kDot && trail != FieldDisplay::kField && trail != FieldDisplay::kEdge)
                << "a trail point where the source was: " << std::hex << trail;
            fieldPixel(int(width), 511, 0, px, py);
            EXPECT_NE(pixel(*s, px, py - 0), FieldDisplay::kDot) << "no dot where the source never went";
        }
        // A short strip: the field fits the height, centred across.
        Surface* s = host.render(120, 40);
        ASSERT_EQ(s->height, 40);
        int px, py;
        fieldPixel(40, 100, 200, px, py);
        EXPECT_EQ(pixel(*s, px + 40, py), FieldDisplay::kDot);
    }
}

// The panner's limit holds the shown position where the encoder holds it.
TEST(InlineDisplay, PannerShowsTheLimitedPosition) {
    Host host(Variant::stereo);
    ASSERT_TRUE(host.ok());
    host.set("x", 300);
    host.set("y", 255);
    host.set("limit", 100);  // held at the front edge
    host.run();
    Surface* s = host.render(100, 100);
    int px, py;
    fieldPixel(100, 300, 0, px, py);
    EXPECT_EQ(pixel(*s, px, py), FieldDisplay::kDot);
}

// The fold-down's dot sits where the mix's power sits.
TEST(InlineDisplay, FoldDownDotIsTheMixsPowerCentre) {
    struct Case { const char* input; int x, y; };
    constexpr Case kCases[] = {{"in_fc", 255, 0}, {"in_fl", 0, 0}, {"in_fr", 511, 0}, {"in_bl", 255, 255}};
    for (const Case& c : kCases) {
        Host host(Variant::fold);
        ASSERT_TRUE(host.ok());
        host.feed(c.input);
        host.run();
        EXPECT_EQ(host.redraws, 1) << c.input;
        Surface* s = host.render(90, 90);
        int px, py;
        fieldPixel(90, c.x, c.y, px, py);
        EXPECT_EQ(pixel(*s, px, py), FieldDisplay::kDot) << c.input;
        host.feed("none");  // silence: the dot stays, no redraw
        host.run();
        EXPECT_EQ(host.redraws, 1) << c.input;
    }
}

// A sweep as automation moves it, one step per run (the demo's path: front
// left, front right, the rear, front left again): one redraw per step, the dot
// at the end, the trail behind it.
TEST(InlineDisplay, SweepLeavesATrail) {
    Host host(Variant::discrete51);
    ASSERT_TRUE(host.ok());
    host.feed("in");
    struct Position { int x, y; };
    constexpr Position kCorners[] = {{0, 0}, {511, 0}, {255, 255}, {60, 60}};
    int steps = 0;
    for (int leg = 0; leg < 3; ++leg)
        for (int k = 0; k < 12; ++k, ++steps) {
            const Position a = kCorners[leg], b = kCorners[leg + 1];
            host.set("x", float(a.x + (b.x - a.x) * k / 12));
            host.set("y", float(a.y + (b.y - a.y) * k / 12));
            host.run();
        }
    EXPECT_EQ(host.redraws, steps);
    Surface* s = host.render(120, 120);
    int px, py;
    fieldPixel(120, 255 + (60 - 255) * 11 / 12, 255 + (60 - 255) * 11 / 12, px, py);
    EXPECT_EQ(pixel(*s, px, py), FieldDisplay::kDot);
    if (const char* out = std::getenv("CORV_INLINE_DISPLAY_BMP")) writeBmp(*s, out);
}

// The decoder's cross-hair on the pair's steering point: a centre pair (Lt =
// Rt) at the front centre, an opposite-phase pair at the rear, Lt alone left.
TEST(InlineDisplay, DecoderCrossHairOnTheSteeringPoint) {
    struct Case { float lt, rt; int x, y; };
    constexpr Case kCases[] = {{1, 1, 255, 0}, {1, -1, 255, 255}, {1, 0, 0, 128}, {0, 1, 511, 128}};
    for (Variant v : {Variant::decode51, Variant::decode40})
        for (const Case& c : kCases) {
            Host host(v);
            ASSERT_TRUE(host.ok());
            host.feed("in_lt", c.lt);
            host.feed("in_rt", c.rt, false);
            host.run();
            EXPECT_EQ(host.redraws, 1);
            Surface* s = host.render(100, 100);
            int px, py;
            fieldPixel(100, c.x, c.y, px, py);
            EXPECT_EQ(pixel(*s, px, py), FieldDisplay::kSteering) << c.lt << "," << c.rt;
            EXPECT_EQ(pixel(*s, c.x > 255 ? px - 8 : px + 8, py), FieldDisplay::kSteering) << "the cross-hair's arm";
        }
}
