// Writes the LV2 bundle's Turtle from the port table, at build time:
//   make_ttl BUNDLE_DIR    -> BUNDLE_DIR/manifest.ttl and BUNDLE_DIR/corvantine.ttl
#include <cstdio>
#include <string>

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
    "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n\n";

void writePort(FILE* f, const PortInfo& p, uint32_t index, bool last) {
    std::fprintf(f, "    [\n        a lv2:%s , lv2:%s ;\n", p.isInput() ? "InputPort" : "OutputPort",
                 p.isControl() ? "ControlPort" : "AudioPort");
    std::fprintf(f, "        lv2:index %u ;\n        lv2:symbol \"%s\" ;\n        lv2:name \"%s\" ;\n", index,
                 p.symbol, p.name);
    if (p.isControl()) {
        if (p.kind == PortKind::controlIn) std::fprintf(f, "        lv2:default %s ;\n", number(p.defaultValue).c_str());
        std::fprintf(f, "        lv2:minimum %s ;\n        lv2:maximum %s ;\n", number(p.minimum).c_str(),
                     number(p.maximum).c_str());
        if (p.integer) std::fprintf(f, "        lv2:portProperty lv2:integer ;\n");
        if (p.toggled) std::fprintf(f, "        lv2:portProperty lv2:toggled ;\n");
        if (p.enumeration) std::fprintf(f, "        lv2:portProperty lv2:enumeration ;\n");
        if (p.designation == Designation::enabled) std::fprintf(f, "        lv2:designation lv2:enabled ;\n");
        if (p.designation == Designation::latency)
            std::fprintf(f, "        lv2:designation lv2:latency ;\n        lv2:portProperty lv2:reportsLatency ;\n");
        if (const char* unit = unitName(p.unit)) std::fprintf(f, "        units:unit %s ;\n", unit);
        for (uint32_t i = 0; i < p.scalePointCount; ++i)
            std::fprintf(f, "        lv2:scalePoint [ rdfs:label \"%s\" ; rdf:value %s ] ;\n", p.scalePoints[i].label,
                         number(p.scalePoints[i].value).c_str());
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
        std::fprintf(f, "<%s>\n    a lv2:Plugin , lv2:SpatialPlugin , doap:Project ;\n    doap:name \"%s\" ;\n", info.uri, info.name);
        std::fprintf(f, "    doap:maintainer [ foaf:name \"%s\" ] ;\n", kMaker);
        std::fprintf(f, "    doap:license <http://opensource.org/licenses/MIT> ;\n");
        std::fprintf(f, "    lv2:optionalFeature lv2:hardRTCapable ;\n");
        // The inline display: the field drawn small in the host's mixer strip.
        std::fprintf(f, "    lv2:optionalFeature <http://harrisonconsoles.com/lv2/inlinedisplay#queue_draw> ;\n"
                        "    lv2:extensionData <http://harrisonconsoles.com/lv2/inlinedisplay#interface> ;\n");
        std::fprintf(f, "    lv2:port\n");
        for (uint32_t i = 0; i < info.portCount; ++i) writePort(f, info.ports[i], i, i + 1 == info.portCount);
        std::fputs("\n", f);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_ttl BUNDLE_DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    return writeFile(dir + "/manifest.ttl", manifest) && writeFile(dir + "/corvantine.ttl", plugins) ? 0 : 1;
}
