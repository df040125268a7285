#include "render/render_buffer.h"

#include <cstring>

#include "engine/coefficient_sets.h"
#include "engine/frame_run.h"
#include "render/float_mode.h"
#include "core/settings_block.h"
#include "render/path_walk.h"

namespace corv {

namespace {

// Frames positioned per run: the positions sit in stack arrays, so rendering
// allocates nothing; the run length only sets how often the kernel is entered.
constexpr int32_t kRunFrames = 1024;

constexpr int32_t kFullRingLast = 30;  // largest ring index any encoder leaves

// The host's source and destination may overlap or be the same buffer; the copy
// behaves as if through a temporary buffer. With no source or no destination
// there is nothing to copy safely.
void copySource(const FilterRecordView& call) {
    if (call.source && call.dest && call.bufferLength > 0)
        std::memmove(call.dest, call.source, size_t(call.bufferLength));
}

// Scale of a rate class relative to the 11k class; 0 for none.
int32_t classScale(RateClass c) {
    switch (c) {
        case RateClass::k11: return 1;
        case RateClass::k22: return 2;
        case RateClass::k44: return 4;
        case RateClass::none: break;
    }
    return 0;
}

}  // namespace

void rescalePathTimes(uint8_t* b, int32_t newRateHz) {
    const int32_t newScale = classScale(rateClassOf(newRateHz));
    const int32_t oldScale = classScale(rateClassOf(get(b, block::sampleRate)));
    int16_t startDelay = get(b, block::pathStartDelay);
    int16_t endDelay = get(b, block::pathEndDelay);

    if (newScale != 0 && oldScale != 0 && newScale != oldScale) {
        // Classes step by powers of two: either a multiplication or a division.
        const bool up = newScale > oldScale;
        const int32_t factor = up ? newScale / oldScale : oldScale / newScale;
        // A multiplication keeps the low bits (16 for the delays, 32 for the
        // times); a division truncates toward zero.
        auto scale16 = [&](int16_t v) { return int16_t(up ? v * factor : v / factor); };
        auto scale32 = [&](int32_t v) {
            return up ? int32_t(uint32_t(v) * uint32_t(factor)) : v / factor;
        };
        startDelay = scale16(startDelay);
        endDelay = scale16(endDelay);

        int32_t count = get(b, block::pointCount);
        if (count < 0) count = 0;
        if (count > block::kPathEntryLimit) count = block::kPathEntryLimit;
        for (int32_t i = 0; i < count; ++i) {
            const int32_t time = scale32(pathTime(b, i));
            setPathTime(b, i, time < 1 ? 1 : time);
        }
        setPathTime(b, count, 0);  // the path now ends right after the recorded points
    }

    set(b, block::sampleRate, newRateHz);
    set(b, block::pathStartDelay, startDelay);
    set(b, block::pathEndDelay, endDelay);
}

uint64_t renderBuffer(const FilterRecordView& call, RenderPath path, FastKernel fastKernel) {
    const DefaultFloatMode floatMode;
    uint8_t* const b = call.block;
    if (!b) {  // no settings: the audio passes through
        copySource(call);
        return 0;
    }

    // Working copies of the settings, taken once for the whole buffer.
    const bool simple = get(b, block::encoderMode) == 1;
    const int16_t inputChannel = get(b, block::inputChannel);
    const int16_t surroundLimit = get(b, block::surroundLimit);
    const bool bypass = get(b, block::bypass) != 0;
    EncoderContext ctx;
    ctx.kernel = fastKernel;
    ctx.block = b;
    ctx.ringIndex = get(b, block::ringIndex);
    // No encoder leaves an index outside 0..30; a block holding one starts from
    // 0 so that every slot access stays inside the 64-slot lines.
    if (ctx.ringIndex < 0 || ctx.ringIndex > kFullRingLast) ctx.ringIndex = 0;
    for (int32_t i = 0; i < 3; ++i) ctx.allPassState[i] = get(b, block::allPassState[i]);
    for (int32_t level = 0; level < kLevelCount; ++level) ctx.gain[level] = get(b, block::gain[level]);

    // The stored times follow the clip's rate class, also for a buffer that is
    // then bypassed or mono.
    if (call.sampleRate != get(b, block::sampleRate)) rescalePathTimes(b, call.sampleRate);

    const int32_t frameSize = frameBytes(call.formatFlags);
    int32_t frameCounter = call.bufferOffset / frameSize;
    ctx.coefficients = &selectCoefficientSet(call.sampleRate);

    copySource(call);
    if (bypass) return 0;

    // Catch the cursor up to the buffer's first frame, once per call.
    PathCursor cursor(b, !simple, surroundLimit);
    cursor.catchUp(frameCounter);

    if (!(call.formatFlags & kFormatStereo)) return 0;
    if (!call.source || !call.dest || call.bufferLength <= 0) return 0;  // nothing to process

    FrameRun run;
    run.sixteenBit = (call.formatFlags & kFormat16Bit) != 0;
    run.inputChannel = inputChannel;
    int16_t xs[kRunFrames];
    int16_t ys[kRunFrames];
    run.x = xs;
    run.y = ys;
    auto kernel = simple ? (path == RenderPath::fast ? encodeSimpleRunFast : encodeSimpleRunReference)
                         : (path == RenderPath::fast ? encodeFullRunFast : encodeFullRunReference);

    // Whole frames only: a trailing partial frame keeps the copied source.
    const int32_t frameCount = call.bufferLength / frameSize;
    for (int32_t first = 0; first < frameCount; first += kRunFrames) {
        run.frames = call.dest + size_t(first) * size_t(frameSize);
        run.count = frameCount - first < kRunFrames ? frameCount - first : kRunFrames;
        cursor.walk(frameCounter, run.count, xs, ys);
        kernel(run, ctx);
    }

    // The filter history goes back into the block for the next buffer; the
    // delay lines were updated in place.
    set(b, block::ringIndex, int16_t(ctx.ringIndex));
    if (!simple)
        for (int32_t i = 0; i < 3; ++i) set(b, block::allPassState[i], ctx.allPassState[i]);
    return ctx.clippedSamples;
}

}  // namespace corv
