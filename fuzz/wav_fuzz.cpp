// Arbitrary bytes as a WAV file: the reader either refuses them with a reason
// or gives a clip that the plug-in can process, and a clip it accepts comes
// back unchanged through the writer and the reader again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "cli/wav_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace corv;
    const std::vector<uint8_t> file(data, data + size);
    WavClip clip;
    if (!parseWav(file, clip).empty()) return 0;

    const bool supported = (clip.channels == 1 || clip.channels == 2) &&
                           (clip.bitsPerSample == 8 || clip.bitsPerSample == 16);
    if (!supported || clip.data.size() > size) std::abort();

    WavClip again;
    if (!parseWav(encodeWav(clip), again).empty()) std::abort();
    if (again.channels != clip.channels || again.bitsPerSample != clip.bitsPerSample ||
        again.sampleRateHz != clip.sampleRateHz || again.data != clip.data)
        std::abort();
    return 0;
}
