// The reference kernels: a run of frames taken one frame at a time through the
// per-frame statements of the behaviour. The fast kernels must leave exactly
// the bytes these leave, in the frames and in the block.
#include "engine/frame_run.h"
#include "engine/full_encoder.h"
#include "engine/pan_law.h"
#include "engine/sample_io.h"
#include "engine/simple_encoder.h"
#include "core/settings_block.h"

namespace corv {

// Works in place: each frame's samples are read as input and then overwritten by its Lt and Rt, so
// the read must come before the write. A count of zero or less changes nothing.
void encodeFullRunReference(const FrameRun& run, EncoderContext& ctx) {
    // Two int16 or two bytes per frame, so frame 3 starts at byte 12 in 16-bit audio and at byte 6
    // in 8-bit.
    const int32_t frameSize = run.sixteenBit ? 4 : 2;
    for (int32_t i = 0; i < run.count; ++i) {
        uint8_t* const frame = run.frames + i * frameSize;
        const PanGains g = computePanGains(run.x[i], run.y[i]);
        const float input = readInputSample(frame, run.sixteenBit, run.inputChannel);
        const EncodedPair out = encodeFullFrame(input, g, ctx);
        writeOutputFrame(frame, run.sixteenBit, out.lt, out.rt, ctx.clippedSamples);
    }
}

void encodeSimpleRunReference(const FrameRun& run, EncoderContext& ctx) {
    const int32_t frameSize = run.sixteenBit ? 4 : 2;
    uint8_t* const delayLine0 = ctx.block + block::delayLineOffset(0);
    for (int32_t i = 0; i < run.count; ++i) {
        uint8_t* const frame = run.frames + i * frameSize;
        const PanGains g = computePanGains(run.x[i], run.y[i]);
        const float input = readInputSample(frame, run.sixteenBit, run.inputChannel);
        // Stores this frame's surround at ringIndex, then advances the index, so frames must run
        // in order. Index 14 wraps to 0, and so does a larger one such as 20.
        const EncodedPair out =
            encodeSimpleFrame(input, g, ctx.coefficients->simpleTaps, delayLine0, ctx.ringIndex);
        writeOutputFrame(frame, run.sixteenBit, out.lt, out.rt, ctx.clippedSamples);
    }
}

namespace {

// Frame i's pair into the run's outputs: rounded to float, or as doubles when asked.
void storeSignalPair(const SignalRun& run, int32_t i, const EncodedPair& out) {
    if (run.ltWide) {
        run.ltWide[i] = out.lt;
        run.rtWide[i] = out.rt;
        return;
    }
    run.lt[i] = float(out.lt);
    run.rt[i] = float(out.rt);
}

}  // namespace

void encodeFullSignalsReference(const SignalRun& run, EncoderContext& ctx) {
    for (int32_t i = 0; i < run.count; ++i) {
        storeSignalPair(run, i, encodeFullFrame(run.x[i], run.g[i], ctx));
    }
}

void encodeSimpleSignalsReference(const SignalRun& run, EncoderContext& ctx) {
    uint8_t* const delayLine0 = ctx.block + block::delayLineOffset(0);
    for (int32_t i = 0; i < run.count; ++i) {
        storeSignalPair(run, i, encodeSimpleFrame(run.x[i], run.g[i], ctx.coefficients->simpleTaps, delayLine0,
                                                  ctx.ringIndex));
    }
}

}  // namespace corv
