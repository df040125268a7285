// Writes the responses the browser's headphone monitor hears as a C++ source:
// the default decode's heard speakers read from a SOFA set at each rate given,
// exactly as the native monitor reads them (so the page's ears equal
// `corvantine decode --headphones` at those rates).
//
// Usage: corv_bake_responses OUT.cpp SOFA RATE...
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/matrix_decoder.h"
#include "monitor/speaker_monitor.h"

// Nothing is written until every rate has loaded, so a bad rate or a set that fails to load leaves
// an earlier output untouched. Exit status 2 means bad arguments, 1 a failed load or write.
int main(int argc, char** argv) {
    using namespace corv;
    if (argc < 4) {
        std::fprintf(stderr, "usage: corv_bake_responses OUT.cpp SOFA RATE...\n");
        return 2;
    }
    const std::string outPath = argv[1], sofa = argv[2];
    const uint32_t mask = maskOf(decodedSpeakers(DecoderSettings{}.speakers));
    // The words carry no speaker names, so position alone ties a response to its speaker: the
    // order of these directions is the order a reader gets back.
    const auto directions = SpeakerMonitor::directionsHeard(mask);
    std::string text =
        "// Made by corv_bake_responses from " + sofa + ": the default decode's heard speakers.\n"
        "#include \"monitor/baked_responses.h\"\n\nnamespace corv {\n\nnamespace {\n";
    std::string table;
    for (int i = 3; i < argc; ++i) {
        char* end = nullptr;
        const long rate = std::strtol(argv[i], &end, 10);
        // A trailing character, as in 48000x, leaves end short of the terminator. A number too big
        // for long comes back clamped and fails the range test.
        if (*argv[i] == '\0' || *end != '\0' || rate < 1000 || rate > 768000) {
            std::fprintf(stderr, "corv_bake_responses: %s is not a rate in Hz\n", argv[i]);
            return 2;
        }
        const SofaFilters set = loadSofaFilters(sofa, double(rate), directions);
        if (set.error != SofaError::none) {
            std::fprintf(stderr, "corv_bake_responses: %s at %ld Hz: %s\n", sofa.c_str(), rate,
                         describeSofaError(set.error));
            return 1;
        }
        std::string words;
        size_t count = 0;
        // count ends as the row's wordCount: one speaker with 2 taps per ear gives 2 * (1 + 2) =
        // 6. Each eighth word ends a line.
        auto word = [&](uint32_t w) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "0x%08x,", w);
            words += buf;
            words += ++count % 8 ? " " : "\n";
        };
        for (const EarFilters& ears : set.speakers)
            for (const std::vector<float>* ear : {&ears.left, &ears.right}) {
                word(uint32_t(ear->size()));
                for (float tap : *ear) {
                    uint32_t bits;
                    // Copying the bits keeps each tap exact, with no decimal rounding.
                    std::memcpy(&bits, &tap, sizeof bits);
                    word(bits);
                }
            }
        text += "const uint32_t k" + std::to_string(rate) + "[] = {\n" + words + "};\n";
        table += "    {" + std::to_string(rate) + ", k" + std::to_string(rate) + ", " + std::to_string(count) + "},\n";
    }
    // argc - 3 matches the table's rows because each rate either adds one or ends the program.
    text += "}  // namespace\n\nconst BakedResponses kBakedResponses[] = {\n" + table +
            "};\nconst int32_t kBakedResponseCount = " + std::to_string(argc - 3) + ";\n\n}  // namespace corv\n";
    const std::string temp = outPath + ".part";
    FILE* f = std::fopen(temp.c_str(), "wb");
    // The order matters: buffered bytes may fail only at fclose, so the rename waits for it and a
    // partial file never takes the final name.
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0 ||
        std::rename(temp.c_str(), outPath.c_str()) != 0) {
        std::fprintf(stderr, "corv_bake_responses: cannot write %s\n", outPath.c_str());
        return 1;
    }
    return 0;
}
