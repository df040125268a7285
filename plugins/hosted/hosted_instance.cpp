/*
 * Builds each variant's parameter list and buses from the port table, converts values to text and
 * back, and runs a PluginInstance in pieces cut at parameter changes. Every new value lands in
 * latest_, in the port's own terms; the main thread then raises a flag, and the next beginBlock
 * copies latest_ into control_, the array the instance's control inputs are connected to. On the
 * audio thread change() first runs the frames before it with the old controls, then writes both
 * arrays. beginBlock must come before change and endBlock, which use the buffers it stores. Bypass
 * is the enabled port turned round, flipped wherever a value crosses between the format and the
 * port.
 */
#include "plugins/hosted/hosted_instance.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace corv::hosted {

using namespace ports;

namespace {

// The parameters of every variant, made once from the port table.
struct ParameterList {
    Parameter at[kMaxPortCount];
    uint32_t count = 0;
};

// The list is packed but each id stays the port's index, so id and list position differ as soon as
// another kind of port comes before a control.
ParameterList makeList(Variant v) {
    ParameterList list;
    const PluginInfo& info = pluginInfo(v);
    for (uint32_t i = 0; i < info.portCount; ++i) {
        const PortInfo& port = info.ports[i];
        if (port.kind != PortKind::controlIn) continue;
        Parameter& p = list.at[list.count++];
        p.id = i;
        p.port = &port;
        p.bypass = port.designation == Designation::enabled;
        p.minimum = port.minimum;
        p.maximum = port.maximum;
        // Bypass counts the other way from its port: with a maximum of 1, an enabled default of 1
        // becomes a bypass default of 0.
        p.defaultValue = p.bypass ? port.maximum - port.defaultValue : port.defaultValue;
        // An integer port of 0..511 has 511 steps, one fewer than its values; 0 tells the format
        // the parameter is continuous.
        p.steps = port.integer || port.toggled ? uint32_t(port.maximum - port.minimum) : 0;
    }
    return list;
}

// The lists are built on the first call and live until the program ends, so pointers handed out by
// parameterAt and parameterById stay valid.
const ParameterList& listOf(Variant v) {
    static const ParameterList lists[] = {makeList(kVariants[0]), makeList(kVariants[1]), makeList(kVariants[2]),
                                          makeList(kVariants[3]), makeList(kVariants[4]), makeList(kVariants[5]),
                                          makeList(kVariants[6]), makeList(kVariants[7])};
    static_assert(sizeof lists / sizeof lists[0] == sizeof kVariants / sizeof kVariants[0]);
    // The index is the enum's own value, so kVariants has to keep the enum's order; the assert
    // above compares only the sizes.
    return lists[uint32_t(v)];
}

// The run of audio ports of one kind, from the first.
Bus audioRun(Variant v, PortKind kind) {
    // Only the first port and a count are kept, and runTo connects firstPort + c, so the ports of
    // one kind must be adjacent in the table. With none, channels is 0 and firstPort is portCount.
    const PluginInfo& info = pluginInfo(v);
    Bus bus;
    bus.firstPort = info.portCount;
    for (uint32_t i = 0; i < info.portCount; ++i) {
        if (info.ports[i].kind != kind) continue;
        bus.firstPort = std::min(bus.firstPort, i);
        ++bus.channels;
    }
    return bus;
}

// The speakers of the port table's runs of audio ports: 4.0 is the decoder's
// FL FR FC BC, 5.1 and 7.1 WAVE's order, as the ports are.
SpeakerLayout busSpeakers(uint32_t channels) {
    switch (channels) {
        case 1: return speakersOf("FC");
        case 4: return layoutCalled("4.0").speakers;
        case 6: return layoutCalled("5.1").speakers;
        case 8: return layoutCalled("7.1").speakers;
        default: return speakersOf("FL FR");
    }
}

// The value as the instance takes it: what the text shows.
float heard(const Parameter& p, double value) {
    // controlValue reads the port's own terms, so bypass is flipped back first: bypass 1 with a
    // maximum of 1 is read as enabled 0.
    const float v = float(p.bypass ? p.maximum - value : value);
    return controlValue(*p.port, &v);
}

}  // namespace

namespace {
constexpr bool kHeadphonesBuilt =
#ifdef CORV_HEADPHONE_PLUGIN
    true;
#else
    false;
#endif
}  // namespace

uint32_t hostedVariantCount() {
    // Leaving out the last variant shortens the list without moving the index of another one.
    constexpr uint32_t all = sizeof kVariants / sizeof kVariants[0];
    static_assert(kVariants[all - 1] == Variant::headphones, "the monitor is the last variant");
    return kHeadphonesBuilt ? all : all - 1;
}
Variant hostedVariant(uint32_t index) { return kVariants[index < hostedVariantCount() ? index : 0]; }

uint32_t parameterCount(Variant variant) { return listOf(variant).count; }

const Parameter* parameterAt(Variant variant, uint32_t index) {
    const ParameterList& list = listOf(variant);
    return index < list.count ? &list.at[index] : nullptr;
}

const Parameter* parameterById(Variant variant, uint32_t id) {
    // The id is searched for, not used as an index, because the list skips the ports that are not
    // control inputs.
    const ParameterList& list = listOf(variant);
    for (uint32_t i = 0; i < list.count; ++i)
        if (list.at[i].id == id) return &list.at[i];
    return nullptr;
}

Bus inputBus(Variant variant) {
    Bus bus = audioRun(variant, PortKind::audioIn);
    bus.speakers = busSpeakers(bus.channels);
    bus.name = variant == Variant::fold ? "5.1 input" : isDecoder(variant) || variant == Variant::headphones ? "Lt/Rt input" : "Input";
    return bus;
}

Bus outputBus(Variant variant) {
    Bus bus = audioRun(variant, PortKind::audioOut);
    bus.speakers = busSpeakers(bus.channels);
    bus.name = isDecoder(variant) || isDiscrete(variant) ? "Speakers" : variant == Variant::headphones ? "Ears" : "Lt/Rt output";
    return bus;
}

std::string valueText(const Parameter& p, double value) {
    const PortInfo& port = *p.port;
    // Adding positive zero turns -0 into +0 and changes no other value, so the text does not
    // depend on the sign of a zero.
    const float v = heard(p, value) + 0.0f;  // no "-0"
    char text[64];
    if (p.bypass || (port.toggled && !port.enumeration)) {
        // For bypass v is the enabled port's value, so 0 there reads "On".
        const bool on = p.bypass ? v == 0.0f : v > 0.0f;
        return on ? "On" : "Off";
    }
    // A label wins over the number. The comparison is exact, which works on v because it has
    // already been through controlValue.
    for (uint32_t i = 0; i < port.scalePointCount; ++i)
        if (port.scalePoints[i].value == v) return port.scalePoints[i].label;
    switch (port.unit) {
        case Unit::decibels: std::snprintf(text, sizeof text, "%+.2f dB", double(v)); break;
        case Unit::percent: std::snprintf(text, sizeof text, "%.0f %%", double(v)); break;
        case Unit::frames: std::snprintf(text, sizeof text, "%.0f frames", double(v)); break;
        case Unit::none:
            std::snprintf(text, sizeof text, port.integer ? "%.0f" : "%.2f", double(v));
            break;
    }
    return text;
}

bool valueFromText(const Parameter& p, const char* text, double& value) {
    if (!text) return false;
    while (*text == ' ') ++text;
    const PortInfo& port = *p.port;
    if (p.bypass || (port.toggled && !port.enumeration)) {
        // The match is exact, case and trailing spaces included. The result is in the format's
        // terms, so "On" for bypass gives 1 with no flip here.
        const bool on = std::strcmp(text, "On") == 0 || std::strcmp(text, "1") == 0;
        const bool off = std::strcmp(text, "Off") == 0 || std::strcmp(text, "0") == 0;
        if (!on && !off) return false;
        value = on ? 1.0 : 0.0;
        return true;
    }
    for (uint32_t i = 0; i < port.scalePointCount; ++i)
        if (std::strcmp(text, port.scalePoints[i].label) == 0) {
            value = port.scalePoints[i].value;
            return true;
        }
    char* end = nullptr;
    // strtod stops at the first character that is not part of a number, so "+1.50 dB" gives 1.5
    // and the unit is ignored.
    const double v = std::strtod(text, &end);
    // Text with no number at its start is refused, and so are "inf" and "nan", which strtod
    // accepts. A finite number out of range is cut to the range instead.
    if (end == text || !std::isfinite(v)) return false;
    value = std::clamp(v, p.minimum, p.maximum);
    return true;
}

HostedInstance::HostedInstance(Variant variant) : variant_(variant), info_(pluginInfo(variant)) {
    // The slots past portCount are filled too, so no atomic is left without a value.
    for (uint32_t i = 0; i < kMaxPortCount; ++i) latest_[i].store(0.0f, std::memory_order_relaxed);
    for (uint32_t i = 0; i < info_.portCount; ++i) {
        control_[i] = info_.ports[i].defaultValue;
        latest_[i].store(control_[i], std::memory_order_relaxed);
    }
}

bool HostedInstance::activate(double rateHz) {
    PluginInstance* made = newPluginInstance(variant_, rateHz);
    if (!made) {
        reportRefusedRate(variant_, rateHz);
        return false;
    }
    // The old instance goes only once the new one exists, so a refused rate leaves it in place.
    plugin_.reset(made);
    // Values set while nothing was running must be in control_ before the ports are connected and
    // the latency is read.
    takeMainThreadValues();
    for (uint32_t i = 0; i < info_.portCount; ++i) {
        const PortKind kind = info_.ports[i].kind;
        // Audio ports stay null until runTo points them at a block's buffers. A control output
        // writes to latencyOut_, which runTo publishes after each run.
        plugin_->connect(i, kind == PortKind::controlIn ? &control_[i] : kind == PortKind::controlOut ? &latencyOut_ : nullptr);
    }
    plugin_->activate();
    latency_.store(plugin_->latencyFrames(), std::memory_order_relaxed);
    return true;
}

void HostedInstance::deactivate() { plugin_.reset(); }

uint32_t HostedInstance::latencyWith(double rateHz) const {
    const uint32_t port = designatedPort(info_, Designation::latency);
    if (port == kNoPort) return 0;
    // Equal bounds mean the latency cannot change, so no instance has to be made to learn it.
    if (info_.ports[port].minimum == info_.ports[port].maximum) return uint32_t(info_.ports[port].minimum);
    const std::unique_ptr<PluginInstance> probe(newPluginInstance(variant_, rateHz));
    if (!probe) return 0;
    // The probe reads a copy of latest_, not control_, which the audio thread may be writing. It
    // is neither activated nor run, so no audio port is connected.
    float values[kMaxPortCount] = {};
    for (uint32_t i = 0; i < info_.portCount; ++i) {
        if (info_.ports[i].kind != PortKind::controlIn) continue;
        values[i] = latest_[i].load(std::memory_order_relaxed);
        probe->connect(i, &values[i]);
    }
    return probe->latencyFrames();
}

double HostedInstance::value(uint32_t id) const {
    const Parameter* p = parameterById(variant_, id);
    if (!p) return 0.0;
    const double v = latest_[id].load(std::memory_order_relaxed);
    return p->bypass ? p->maximum - v : v;
}

void HostedInstance::storeControl(const Parameter& p, double value) {
    // NaN would pass through the clamp, since each comparison with it is false, so the default
    // takes its place first.
    if (std::isnan(value)) value = p.defaultValue;
    value = std::clamp(value, p.minimum, p.maximum);
    latest_[p.id].store(float(p.bypass ? p.maximum - value : value), std::memory_order_relaxed);
}

bool HostedInstance::setValue(uint32_t id, double value) {
    const Parameter* p = parameterById(variant_, id);
    if (!p) return false;
    storeControl(*p, value);
    // The release pairs with the acquire in takeMainThreadValues: an audio thread that sees the
    // flag also sees the value stored before it.
    mainThreadChanged_.store(true, std::memory_order_release);
    return true;
}

void HostedInstance::takeMainThreadValues() {
    // The flag is cleared before the copy, so a value set during the copy raises it again and is
    // taken at the next block. Copying every control undoes no automation, because change() writes
    // latest_ as well.
    if (!mainThreadChanged_.exchange(false, std::memory_order_acquire)) return;
    for (uint32_t i = 0; i < info_.portCount; ++i)
        if (info_.ports[i].kind == PortKind::controlIn) control_[i] = latest_[i].load(std::memory_order_relaxed);
}

void HostedInstance::beginBlock(const float* const* in, float* const* out, uint32_t frames) {
    in_ = in;
    out_ = out;
    frames_ = frames;
    done_ = 0;
    takeMainThreadValues();
}

// Runs the frames from done_ up to `frame`. In a block of 512 with changes at 100 and 300 the runs
// are 100, 200 and 212 frames long.
void HostedInstance::runTo(uint32_t frame) {
    frame = std::min(frame, frames_);
    // A frame already reached runs nothing, so several changes at one frame all take effect before
    // the next run. Without an instance the output buffers are left untouched.
    if (frame <= done_ || !plugin_) return;
    const Bus inBus = inputBus(variant_), outBus = outputBus(variant_);
    // Every piece starts at done_, so the audio ports are connected again before each run. The
    // cast is there because connect takes a pointer to non-const.
    for (uint32_t c = 0; c < inBus.channels; ++c)
        plugin_->connect(inBus.firstPort + c, const_cast<float*>(in_[c]) + done_);
    for (uint32_t c = 0; c < outBus.channels; ++c) plugin_->connect(outBus.firstPort + c, out_[c] + done_);
    plugin_->run(frame - done_);
    done_ = frame;
    latency_.store(uint32_t(latencyOut_), std::memory_order_relaxed);
}

void HostedInstance::change(uint32_t frame, uint32_t id, double value) {
    const Parameter* p = parameterById(variant_, id);
    if (!p) return;
    // The frames before the change must run first, while control_ still holds the old value.
    runTo(frame);
    storeControl(*p, value);
    // Reading back from latest_ gives control_ the cut and flipped value, and value() and
    // saveState() see the automation too.
    control_[id] = latest_[id].load(std::memory_order_relaxed);
}

void HostedInstance::endBlock() {
    runTo(frames_);
    in_ = nullptr;
    out_ = nullptr;
}

namespace {
// loadState compares this whole line, so changing it makes every state saved before unreadable.
constexpr const char* kStateHeader = "corvantine-state 1";
}

std::string HostedInstance::saveState() const {
    std::string text = kStateHeader;
    text += '\n';
    char line[96];
    for (uint32_t i = 0; i < info_.portCount; ++i) {
        if (info_.ports[i].kind != PortKind::controlIn) continue;
        // Nine significant digits bring a float back exactly. The port's own value is written, so
        // the enabled port is saved as enabled, not as bypass.
        std::snprintf(line, sizeof line, "%s %.9g\n", info_.ports[i].symbol,
                      double(latest_[i].load(std::memory_order_relaxed)));
        text += line;
    }
    return text;
}

bool HostedInstance::loadState(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    if (!std::getline(lines, line) || line != kStateHeader) return false;
    // Defaults go in first, so a control the text does not name does not keep its earlier value.
    // Text with a wrong header has already been refused with nothing changed.
    for (uint32_t i = 0; i < info_.portCount; ++i)
        if (info_.ports[i].kind == PortKind::controlIn)
            latest_[i].store(info_.ports[i].defaultValue, std::memory_order_relaxed);
    while (std::getline(lines, line)) {
        const size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        const std::string symbol = line.substr(0, space);
        char* end = nullptr;
        const double v = std::strtod(line.c_str() + space + 1, &end);
        for (uint32_t i = 0; i < info_.portCount; ++i) {
            const PortInfo& port = info_.ports[i];
            if (port.kind != PortKind::controlIn || symbol != port.symbol) continue;
            // A value that is no finite number leaves the default. If a symbol comes twice, the
            // later usable line wins.
            if (end != line.c_str() + space + 1 && std::isfinite(v))
                latest_[i].store(std::clamp(float(v), port.minimum, port.maximum), std::memory_order_relaxed);
        }
    }
    mainThreadChanged_.store(true, std::memory_order_release);
    return true;
}

}  // namespace corv::hosted
