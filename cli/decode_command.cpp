// `corvantine decode LTRT.wav OUT.wav`: a plain passive matrix decode of an
// Lt/Rt pair to four channels, L, R, C and S, to listen to an encode on a
// surround set-up without a hardware decoder.
#include <algorithm>
#include <cstdio>

#include "cli/commands.h"
#include "core/byte_image.h"
#include "files/output_file.h"
#include "pipeline/stream_pipeline.h"
#include "wav/sample_frames.h"
#include "wav/wav_input.h"

namespace corv {

namespace {

constexpr uint32_t kQuadMask = 0x1 | 0x2 | 0x4 | 0x100;  // FL, FR, FC, BC

// A sum of two 16-bit samples halved: exact, rounded half away from zero, never
// out of range.
int16_t half(int32_t sum) { return int16_t(sum >= 0 ? (sum + 1) / 2 : -((-sum + 1) / 2)); }

}  // namespace

int runDecode(const CommandLine& line) {
    const std::vector<std::string>& positional = line.positional;
    if (positional.size() != 2) usage("decode needs LTRT.wav and OUT.wav");
    const std::string& inPath = positional[0];
    const std::string& outPath = positional[1];
    checkOutput(outPath, {inPath}, "the output");

    EncodeInput input;
    failOnInput(openEncodeInput(inPath, "decode reads the two channels Lt and Rt of an encode", input));
    const SampleKind kind = input.kind;
    const bool isFloat = kind != SampleKind::pcm8 && kind != SampleKind::pcm16;
    // The four channels in an extensible header, so players take them as 4.0.
    WavFormat quad;
    quad.kind = isFloat ? WavSampleType::floating : WavSampleType::pcm;
    quad.channels = 4;
    quad.bitsPerSample = isFloat ? 32 : 16;
    quad.channelMask = kQuadMask;
    quad.sampleRateHz = uint32_t(input.rateHz);

    // Streamed through the tool's reader, ring and writer: constant memory.
    std::string error;
    OutputFile out;
    if (!out.open(outPath, true, error)) fail(kExitFailure, outPath + ": cannot write: " + error);
    StreamJob job;
    job.input = input.source.get();
    job.lengthKnown = input.header.lengthKnown;
    job.inputBytes = input.header.dataBytes;
    job.inputFrameBytes = int32_t(input.frameBytes());
    job.outputFrameBytes = isFloat ? 16 : 8;
    job.output = &out;
    job.outputFormat = quad;
    std::vector<float> pair(2 * job.framesPerCall);
    job.renderFrames = [&](const uint8_t* p, uint32_t frames, uint8_t* dest) {
        if (isFloat) {
            // 24-bit and float: in float frames, each half formed in double and rounded once.
            samplesToFloats(kind, p, 2 * size_t(frames), pair.data());
            for (size_t i = 0; i < frames; ++i) {
                const float lt = pair[2 * i], rt = pair[2 * i + 1];
                const float quad[4] = {lt, rt, float((double(lt) + rt) / 2), float((double(rt) - lt) / 2)};
                for (int k = 0; k < 4; ++k) storeF32(dest + 16 * i + 4 * size_t(k), quad[k]);
            }
            return;
        }
        const bool sixteen = kind == SampleKind::pcm16;
        for (size_t i = 0; i < frames; ++i, p += sixteen ? 4 : 2) {
            // 8-bit samples widen to 16 bits exactly (times 256).
            const int32_t lt = sixteen ? loadI16(p) : (int32_t(p[0]) - 128) * 256;
            const int32_t rt = sixteen ? loadI16(p + 2) : (int32_t(p[1]) - 128) * 256;
            const int16_t quad[4] = {int16_t(lt), int16_t(rt), half(lt + rt), half(rt - lt)};
            for (int k = 0; k < 4; ++k) storeI16(dest + 8 * i + 2 * size_t(k), quad[k]);
        }
    };
    const StreamResult result = runStream(job);
    if (result.failure != StreamFailure::none)
        fail(kExitFailure, (result.failure == StreamFailure::output ? outPath : inPath) + ": " + result.error);
    if (!out.commit(error)) fail(kExitFailure, outPath + ": cannot write: " + error);
    if (!quiet())
        std::fprintf(summaryStream(outPath), "wrote %s: %.3f s of %s 4.0 (L, R, C, S) at %d Hz, a passive decode\n",
                     outPath.c_str(), double(result.frames) / input.rateHz, isFloat ? "32-bit float" : "16-bit",
                     input.rateHz);
    return 0;
}

}  // namespace corv
