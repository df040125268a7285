// Writes the LV2 bundle's Turtle from the port table, at build time:
//   make_ttl BUNDLE_DIR    -> BUNDLE_DIR/manifest.ttl and BUNDLE_DIR/corvantine.ttl
#include <cstdio>
#include <string>
#include <vector>

#include "plugins/ports/port_table.h"

namespace {

using namespace corv::ports;

// A Turtle number that reads back as the same float.
std::string number(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", double(v));
    std::string s = text;
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

const char* unitName(Unit u) {
    switch (u) {
        case Unit::decibels: return "units:db";
        case Unit::percent: return "units:pc";
        case Unit::frames: return "units:frame";
        case Unit::none: break;
    }
    return nullptr;
}

const char* kPrefixes =
    "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
    "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n\n";

// The audio ports as LV2 port groups: the channels a host takes as one
// stream (GStreamer makes one pad of each group), each port with its speaker.
// The speakers' order is the ports' (WAVE's), whatever order the group's class
// lists them in.
struct GroupPort {
    uint32_t index;
    const char* speaker;  // "left", "rearLeft"... in the pg: namespace
};
struct PortGroup {
    const char* symbol;  // "main_in", "main_out": apart from every port's symbol
    const char* type;    // "StereoGroup"...
    const char* label;
    bool input;
    std::vector<GroupPort> ports;
};

const char* const k51[] = {"left", "right", "center", "lowFrequencyEffects", "rearLeft", "rearRight"};
const char* const k71[] = {"left", "right", "center", "lowFrequencyEffects", "rearLeft", "rearRight", "sideLeft", "sideRight"};
const char* const k40[] = {"left", "right", "center", "rearCenter"};

PortGroup speakerGroup(const char* symbol, bool input, uint32_t first, uint32_t count) {
    PortGroup g{symbol, count == 8 ? "SevenPointOneGroup" : count == 6 ? "FivePointOneGroup" : "FourPointZeroGroup",
                count == 8 ? "7.1" : count == 6 ? "5.1" : "4.0", input, {}};
    const char* const* speakers = count == 8 ? k71 : count == 6 ? k51 : k40;
    for (uint32_t k = 0; k < count; ++k) g.ports.push_back({first + k, speakers[k]});
    return g;
}

PortGroup stereoGroup(const char* symbol, bool input, uint32_t left, uint32_t right, const char* label) {
    return {symbol, "StereoGroup", label, input, {{left, "left"}, {right, "right"}}};
}

std::vector<PortGroup> portGroups(Variant v) {
    switch (v) {
        case Variant::stereo:
            return {stereoGroup("main_in", true, inLeftPort(v), inRightPort(v), "Stereo input"),
                    stereoGroup("main_out", false, outLtPort(v), outRtPort(v), "Lt/Rt")};
        case Variant::mono:
            return {{"main_in", "MonoGroup", "Mono input", true, {{inLeftPort(v), "center"}}},
                    stereoGroup("main_out", false, outLtPort(v), outRtPort(v), "Lt/Rt")};
        case Variant::fold:
            return {speakerGroup("main_in", true, kFoldFirstAudio, kFoldInputCount),
                    stereoGroup("main_out", false, kFoldOutLt, kFoldOutRt, "Lt/Rt")};
        case Variant::discrete51:
        case Variant::discrete71:
            return {{"main_in", "MonoGroup", "Mono input", true, {{kDiscreteIn, "center"}}},
                    speakerGroup("main_out", false, kDiscreteFirstOut, discreteOutputCount(v))};
        case Variant::decode51:
        case Variant::decode40:
            return {stereoGroup("main_in", true, kDecodeInLt, kDecodeInRt, "Lt/Rt"),
                    speakerGroup("main_out", false, kDecodeFirstOut, decodeOutputCount(v))};
        case Variant::headphones:
            return {stereoGroup("main_in", true, kHeadphoneInLt, kHeadphoneInRt, "Lt/Rt"),
                    stereoGroup("main_out", false, kHeadphoneOutLeft, kHeadphoneOutRight, "Headphones")};
    }
    return {};
}

std::string groupUri(const PluginInfo& info, const PortGroup& g) { return std::string(info.uri) + "#" + g.symbol; }

void writeGroups(FILE* f, const PluginInfo& info) {
    for (const PortGroup& g : portGroups(info.variant))
        std::fprintf(f, "<%s>\n    a pg:%s , pg:%s ;\n    lv2:symbol \"%s\" ;\n    rdfs:label \"%s\" .\n\n",
                     groupUri(info, g).c_str(), g.type, g.input ? "InputGroup" : "OutputGroup", g.symbol, g.label);
}

// The port's group and speaker, if it has one.
void writePortGroup(FILE* f, const PluginInfo& info, uint32_t index) {
    for (const PortGroup& g : portGroups(info.variant))
        for (const GroupPort& p : g.ports)
            if (p.index == index)
                std::fprintf(f, "        pg:group <%s> ;\n        lv2:designation pg:%s ;\n", groupUri(info, g).c_str(),
                             p.speaker);
}

void writePort(FILE* f, const PluginInfo& info, uint32_t index, bool last) {
    const PortInfo& p = info.ports[index];
    std::fprintf(f, "    [\n        a lv2:%s , lv2:%s ;\n", p.isInput() ? "InputPort" : "OutputPort",
                 p.isControl() ? "ControlPort" : "AudioPort");
    std::fprintf(f, "        lv2:index %u ;\n        lv2:symbol \"%s\" ;\n        lv2:name \"%s\" ;\n", index,
                 p.symbol, p.name);
    if (p.isControl()) {
        if (p.kind == PortKind::controlIn) std::fprintf(f, "        lv2:default %s ;\n", number(p.defaultValue).c_str());
        std::fprintf(f, "        lv2:minimum %s ;\n        lv2:maximum %s ;\n", number(p.minimum).c_str(),
                     number(p.maximum).c_str());
        // An on/off control is a choice of Off and On, not lv2:toggled: GStreamer
        // gives a toggled port the default false whatever lv2:default says, so
        // its elements would start switched off (the panner bypassed).
        const bool choice = p.enumeration || p.toggled;
        if (p.integer || p.toggled) std::fprintf(f, "        lv2:portProperty lv2:integer ;\n");
        if (choice) std::fprintf(f, "        lv2:portProperty lv2:enumeration ;\n");
        if (p.toggled && p.scalePointCount == 0)
            std::fprintf(f, "        lv2:scalePoint [ rdfs:label \"Off\" ; rdf:value 0.0 ] ;\n"
                            "        lv2:scalePoint [ rdfs:label \"On\" ; rdf:value 1.0 ] ;\n");
        if (p.designation == Designation::enabled) std::fprintf(f, "        lv2:designation lv2:enabled ;\n");
        if (p.designation == Designation::latency)
            std::fprintf(f, "        lv2:designation lv2:latency ;\n        lv2:portProperty lv2:reportsLatency ;\n");
        if (const char* unit = unitName(p.unit)) std::fprintf(f, "        units:unit %s ;\n", unit);
        for (uint32_t i = 0; i < p.scalePointCount; ++i)
            std::fprintf(f, "        lv2:scalePoint [ rdfs:label \"%s\" ; rdf:value %s ] ;\n", p.scalePoints[i].label,
                         number(p.scalePoints[i].value).c_str());
    } else {
        writePortGroup(f, info, index);
    }
    std::fprintf(f, "    ]%s\n", last ? " ." : " ,");
}

bool writeFile(const std::string& path, void (*body)(FILE*)) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) {
        std::perror(path.c_str());
        return false;
    }
    std::fputs(kPrefixes, f);
    body(f);
    return std::fclose(f) == 0;
}

void manifest(FILE* f) {
    for (Variant v : kVariants) {
        const PluginInfo& info = pluginInfo(v);
        std::fprintf(f, "<%s>\n    a lv2:Plugin ;\n    lv2:binary <%s> ;\n    rdfs:seeAlso <corvantine.ttl> .\n\n",
                     info.uri, kLv2BinaryName);
    }
}

void plugins(FILE* f) {
    // The inline display's two terms, declared for validators (the extension
    // ships no Turtle of its own in the LV2 distribution).
    std::fputs("<http://harrisonconsoles.com/lv2/inlinedisplay#queue_draw>\n    a lv2:Feature .\n\n"
               "<http://harrisonconsoles.com/lv2/inlinedisplay#interface>\n    a lv2:ExtensionData .\n\n",
               f);
    for (Variant v : kVariants) {
        const PluginInfo& info = pluginInfo(v);
        writeGroups(f, info);
        std::fprintf(f, "<%s>\n    a lv2:Plugin , lv2:SpatialPlugin , doap:Project ;\n    doap:name \"%s\" ;\n", info.uri, info.name);
        std::fprintf(f, "    doap:maintainer [ foaf:name \"%s\" ] ;\n", kMaker);
        std::fprintf(f, "    doap:license <http://opensource.org/licenses/MIT> ;\n");
        std::fprintf(f, "    lv2:optionalFeature lv2:hardRTCapable ;\n");
        // The inline display: the field drawn small in the host's mixer strip.
        std::fprintf(f, "    lv2:optionalFeature <http://harrisonconsoles.com/lv2/inlinedisplay#queue_draw> ;\n"
                        "    lv2:extensionData <http://harrisonconsoles.com/lv2/inlinedisplay#interface> ;\n");
        const std::vector<PortGroup> groups = portGroups(v);
        std::fprintf(f, "    pg:mainInput <%s> ;\n    pg:mainOutput <%s> ;\n", groupUri(info, groups[0]).c_str(),
                     groupUri(info, groups[1]).c_str());
        std::fprintf(f, "    lv2:port\n");
        for (uint32_t i = 0; i < info.portCount; ++i) writePort(f, info, i, i + 1 == info.portCount);
        std::fputs("\n", f);
    }
}

// One line per plug-in of the table, for the host tests' loops: the LADSPA id
// and label, the LV2 URI, the index of the port that reports the latency and
// of the bypass (enabled) control, '-' where it has none.
void listVariants() {
    for (Variant v : kVariants) {
        const PluginInfo& info = pluginInfo(v);
        std::printf("%u %s %s", info.ladspaId, info.ladspaLabel, info.uri);
        for (Designation d : {Designation::latency, Designation::enabled}) {
            const uint32_t port = designatedPort(info, d);
            if (port == kNoPort) std::printf(" -");
            else std::printf(" %u", port);
        }
        std::printf("\n");
    }
}

// One line per control input of every plug-in: the LADSPA id, the port's
// index and its name.
void listControls() {
    for (Variant v : kVariants) {
        const PluginInfo& info = pluginInfo(v);
        for (uint32_t p = 0; p < info.portCount; ++p)
            if (info.ports[p].kind == PortKind::controlIn) std::printf("%u %u %s\n", info.ladspaId, p, info.ports[p].name);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--variants") {
        listVariants();
        return 0;
    }
    if (argc == 2 && std::string(argv[1]) == "--controls") {
        listControls();
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_ttl BUNDLE_DIR | --variants | --controls\n");
        return 2;
    }
    const std::string dir = argv[1];
    return writeFile(dir + "/manifest.ttl", manifest) && writeFile(dir + "/corvantine.ttl", plugins) ? 0 : 1;
}
