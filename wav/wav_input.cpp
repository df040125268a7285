#include "wav/wav_input.h"

#include <cerrno>
#include <cstring>

#include "wav/wav_mix.h"

namespace corv {

WavInput::~WavInput() {
    if (file && file != stdin) std::fclose(file);
}

std::string openWavInput(const std::string& path, WavInput& input) {
    std::string opening;
    input.file = openWavFile(path, opening);
    if (!input.file) return path + ": " + opening;
    input.source = std::make_unique<FileSource>(input.file);
    const std::string problem = readWavHeader(*input.source, input.header);
    return problem.empty() ? problem : path + ": " + problem;
}

std::string openEncodeInput(const std::string& path, const std::string& why, EncodeInput& input) {
    if (std::string problem = openWavInput(path, input); !problem.empty()) return problem;
    const std::string problem = mixFormatProblem(input.header.format, input.kind);
    if (!problem.empty()) return path + ": " + problem;
    const uint16_t channels = input.header.format.channels;
    if (channels != 2)
        return path + ": " + (channels == 1 ? std::string("a mono clip") : std::to_string(channels) + " channels") +
               ": " + why;
    input.rateHz = int32_t(input.header.format.sampleRateHz);
    return {};
}

}  // namespace corv
