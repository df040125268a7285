// Writes the video editor's effect descriptions of the LADSPA plug-ins from the
// port table, at build time:
//   make_kdenlive DIR    -> DIR/ladspa_corvantine_pan.xml, ...
// Each names the MLT filter `ladspa.ID`, whose parameters are the control
// ordinals ("0" is x); the position is keyframable, the other controls are
// constants, lists and a switch, as the effect panel shows them.
#include <cstdio>
#include <string>

#include "plugins/ports/port_table.h"

namespace {

using namespace corv::ports;

std::string number(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", double(v));
    return text;
}

// The panners: a position to keyframe. MLT hosts a LADSPA plug-in one
// instance per channel pair: each instance gets two channels in and gives two
// back. Only a plug-in of that shape comes out right (measured with melt: the
// mono variant writes its Lt to both channels of the pair, and the fold-down
// takes FC and LFE as a second pair's fronts), so only it gets an entry. A
// mono clip reaches the filter as two equal channels in a stereo project,
// which the stereo panner encodes.
bool keyframedPannerForMlt(const PluginInfo& info) {
    uint32_t in = 0, out = 0;
    bool x = false, y = false;
    for (uint32_t i = 0; i < info.portCount; ++i) {
        in += info.ports[i].kind == PortKind::audioIn;
        out += info.ports[i].kind == PortKind::audioOut;
        x = x || std::string(info.ports[i].symbol) == "x";
        y = y || std::string(info.ports[i].symbol) == "y";
    }
    return in == 2 && out == 2 && x && y;
}

const char* suffixOf(Unit u) {
    switch (u) {
        case Unit::decibels: return " dB";
        case Unit::percent: return "%";
        case Unit::frames:
        case Unit::none: break;
    }
    return nullptr;
}

void writeParameter(FILE* f, const PortInfo& p, uint32_t ordinal) {
    const bool position = std::string(p.symbol) == "x" || std::string(p.symbol) == "y";
    std::string attributes = " name=\"" + std::to_string(ordinal) + "\" default=\"" + number(p.defaultValue) + "\"";
    const char* type = "constant";
    if (position) {
        type = "animated";
    } else if (p.toggled) {
        type = "bool";
    } else if (p.enumeration) {
        type = "list";
        std::string values, labels;
        for (uint32_t i = 0; i < p.scalePointCount; ++i) {
            values += (i ? ";" : "") + number(p.scalePoints[i].value);
            labels += std::string(i ? "," : "") + p.scalePoints[i].label;
        }
        attributes += " paramlist=\"" + values + "\"";
        std::fprintf(f, "    <parameter type=\"%s\"%s>\n        <paramlistdisplay>%s</paramlistdisplay>\n", type,
                     attributes.c_str(), labels.c_str());
        std::fprintf(f, "        <name>%s</name>\n    </parameter>\n", p.name);
        return;
    }
    if (!p.toggled) {
        attributes += " min=\"" + number(p.minimum) + "\" max=\"" + number(p.maximum) + "\"";
        if (!p.integer) attributes += " decimals=\"2\"";
        if (const char* suffix = suffixOf(p.unit)) attributes += std::string(" suffix=\"") + suffix + "\"";
    }
    std::fprintf(f, "    <parameter type=\"%s\"%s>\n        <name>%s</name>\n    </parameter>\n", type,
                 attributes.c_str(), p.name);
}

bool writeEffect(const std::string& dir, const PluginInfo& info) {
    const std::string path = dir + "/ladspa_" + info.ladspaLabel + ".xml";
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) {
        std::perror(path.c_str());
        return false;
    }
    std::fprintf(f, "<?xml version=\"1.0\"?>\n<!DOCTYPE kpartgui>\n");
    std::fprintf(f, "<effect tag=\"ladspa.%u\" id=\"ladspa.%u\" type=\"audio\">\n", info.ladspaId, info.ladspaId);
    std::fprintf(f, "    <name>%s</name>\n", info.name);
    std::fprintf(f,
                 "    <description>Moves the clip's sound over left, centre, right and surround and encodes it "
                 "into a matrix-surround Lt/Rt pair; keyframe the position</description>\n");
    std::fprintf(f, "    <author>%s</author>\n", kMaker);
    for (uint32_t i = 0; i < info.portCount; ++i)
        if (info.ports[i].kind == PortKind::controlIn) writeParameter(f, info.ports[i], i);
    std::fprintf(f, "</effect>\n");
    return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_kdenlive DIR\n");
        return 2;
    }
    for (Variant v : kVariants) {
        const PluginInfo& info = pluginInfo(v);
        if (keyframedPannerForMlt(info) && !writeEffect(argv[1], info)) return 1;
    }
    return 0;
}
