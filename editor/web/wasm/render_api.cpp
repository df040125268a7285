// The render half of the module (corv_api.h): a block over a clip in execute
// calls as a host makes them, one call per corv_render_next, so an edit sent
// between two calls is heard from the next one on.
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/byte_image.h"
#include "core/clip_format.h"
#include "core/settings_block.h"
#include "editor/web/wasm/corv_api.h"
#include "editor/web/wasm/module_text.h"
#include "editor/web/wasm/web_clip.h"
#include "engine/fast_encoder.h"
#include "pipeline/stream_clip.h"
#include "render/render_buffer.h"
#include "wav/sample_frames.h"

using namespace corv;

namespace {

// The FIR kernel the module's renders run (corv_engine_select_kernel: a
// benchmark pins one). The module keeps the choice; the engine keeps none.
FastKernel moduleKernel = FastKernel::automatic;

}  // namespace

struct CorvRender {
    std::vector<uint8_t> audio;
    bool fed = false;            // the caller writes each call's frames into `input`
    std::vector<uint8_t> input;
    int32_t frames = 0;
    int16_t formatFlags = kFormatStereo | kFormat16Bit;
    int32_t rateHz = 44100;
    uint8_t block[kSettingsBlockBytes];
    int32_t bufferFrames = 1;
    int32_t frame = 0;  // where the next call starts
    std::vector<uint8_t> out;
    std::vector<float> lt, rt;

    // A clip through the float frames: its own samples, the render of the
    // tool's float path, which keeps its filter history itself.
    bool floatFrames = false;
    WavFormat format;
    SampleKind kind = SampleKind::pcm16;
    int32_t bufferBytes = 16384;
    std::unique_ptr<FloatFrameRender> frameRender;
    std::vector<float> pair;

    // The float render from the block, walked on to the current frame.
    void startFrameRender() {
        frameRender = std::make_unique<FloatFrameRender>("clip", format, block, bufferBytes, PhaseNetwork::classic);
        frameRender->pinKernel(moduleKernel);
        frameRender->skip(frame);
    }
};

namespace {

// The bytes the render carries from call to call besides the settings and the
// path: the ring index, the all-pass states and the delay lines.
void keepHistory(uint8_t* to, const uint8_t* from) {
    set(to, block::ringIndex, get(from, block::ringIndex));
    for (const F32Field& f : block::allPassState) set(to, f, get(from, f));
    const int32_t lines = block::delayLineOffset(0);
    std::memcpy(to + lines, from + lines, size_t(block::delayLineOffset(block::kDelayLineCount) - lines));
}

}  // namespace

namespace {

// A render of a clip on the float frames: the clip's own samples held (read
// whole), or given call by call (`fed`: opened from its head).
CorvRender* newFloatFrameRender(const CorvClip* clip, const uint8_t* block, int32_t bufferBytes, int32_t startFrame,
                                bool fed) {
    CorvRender* r = new CorvRender;
    r->floatFrames = true;
    r->fed = fed;
    r->format = clip->format;
    r->kind = clip->kind;
    r->frames = clip->frameCount;
    r->rateHz = clip->rateHz;
    if (!fed) r->audio = clip->samples;
    std::memcpy(r->block, block, kSettingsBlockBytes);
    r->bufferBytes = bufferBytes;
    r->bufferFrames = bufferBytes / 4 < 1 ? 1 : bufferBytes / 4;
    if (r->bufferFrames > int32_t(FloatFrameRender::kFramesPerCall)) r->bufferFrames = FloatFrameRender::kFramesPerCall;
    r->frame = startFrame < 0 ? 0 : (startFrame > r->frames ? r->frames : startFrame);
    if (fed) r->input.resize(size_t(r->bufferFrames) * size_t(clip->format.blockAlignBytes()));
    r->out.resize(size_t(r->bufferFrames) * 2 * size_t(sampleBytes(r->kind)));
    r->lt.resize(size_t(r->bufferFrames));
    r->rt.resize(size_t(r->bufferFrames));
    r->pair.resize(2 * size_t(r->bufferFrames));
    r->startFrameRender();
    return r;
}

}  // namespace

extern "C" {

CORV_EXPORT CorvRender* corv_render_new(const uint8_t* audio, int32_t frames, int32_t formatFlags,
                                        int32_t sampleRateHz, const uint8_t* block, int32_t bufferBytes,
                                        int32_t startFrame) {
    CorvRender* r = new CorvRender;
    r->formatFlags = int16_t(formatFlags);
    const int32_t frameSize = frameBytes(r->formatFlags);
    r->frames = frames < 0 ? 0 : frames;
    r->audio.assign(audio, audio + size_t(r->frames) * size_t(frameSize));
    r->rateHz = sampleRateHz;
    std::memcpy(r->block, block, kSettingsBlockBytes);
    r->bufferFrames = bufferBytes / frameSize < 1 ? 1 : bufferBytes / frameSize;
    r->frame = startFrame < 0 ? 0 : (startFrame > r->frames ? r->frames : startFrame);
    r->out.resize(size_t(r->bufferFrames) * size_t(frameSize));
    r->lt.resize(size_t(r->bufferFrames));
    r->rt.resize(size_t(r->bufferFrames));
    return r;
}

CORV_EXPORT CorvRender* corv_render_new_fed(int32_t frames, int32_t formatFlags, int32_t sampleRateHz,
                                            const uint8_t* block, int32_t bufferBytes, int32_t startFrame) {
    CorvRender* r = corv_render_new(nullptr, 0, formatFlags, sampleRateHz, block, bufferBytes, 0);
    r->fed = true;
    r->frames = frames < 0 ? 0 : frames;
    r->frame = startFrame < 0 ? 0 : (startFrame > r->frames ? r->frames : startFrame);
    r->input.resize(size_t(r->bufferFrames) * size_t(frameBytes(r->formatFlags)));
    return r;
}

CORV_EXPORT uint8_t* corv_render_input(CorvRender* r) { return r->input.data(); }

CORV_EXPORT CorvRender* corv_render_new_clip(const CorvClip* clip, const uint8_t* block, int32_t bufferBytes,
                                             int32_t startFrame) {
    if (!clip->problem.empty() || clip->frames.empty()) return nullptr;  // refused, or not read whole
    if (!clip->floatFrames)
        return corv_render_new(clip->frames.data(), clip->frameCount, clip->formatFlags, clip->rateHz, block,
                               bufferBytes, startFrame);
    return newFloatFrameRender(clip, block, bufferBytes, startFrame, false);
}

CORV_EXPORT CorvRender* corv_render_new_clip_fed(const CorvClip* clip, const uint8_t* block, int32_t bufferBytes,
                                                 int32_t startFrame) {
    if (!clip->problem.empty() || clip->needsWhole) return nullptr;
    if (!clip->floatFrames)
        return corv_render_new_fed(clip->frameCount, clip->formatFlags, clip->rateHz, block, bufferBytes, startFrame);
    return newFloatFrameRender(clip, block, bufferBytes, startFrame, true);
}

CORV_EXPORT void corv_render_free(CorvRender* r) { delete r; }

namespace {

int32_t nextFloatFrames(CorvRender* r, int32_t n) {
    const size_t inFrame = size_t(r->format.channels) * size_t(sampleBytes(r->kind));
    r->frameRender->pinKernel(moduleKernel);
    const uint8_t* source = r->fed ? r->input.data() : r->audio.data() + size_t(r->frame) * inFrame;
    r->frameRender->render(source, uint32_t(n), r->out.data());
    samplesToFloats(r->kind, r->out.data(), 2 * size_t(n), r->pair.data());
    for (int32_t i = 0; i < n; ++i) {
        r->lt[size_t(i)] = r->pair[2 * size_t(i)];
        r->rt[size_t(i)] = r->pair[2 * size_t(i) + 1];
    }
    r->frame += n;
    return n;
}

}  // namespace

CORV_EXPORT int32_t corv_render_next(CorvRender* r) {
    const int32_t n = r->frames - r->frame < r->bufferFrames ? r->frames - r->frame : r->bufferFrames;
    if (n <= 0) return 0;
    if (r->floatFrames) return nextFloatFrames(r, n);
    const int32_t frameSize = frameBytes(r->formatFlags);
    const uint8_t* source = r->fed ? r->input.data() : r->audio.data() + size_t(r->frame) * size_t(frameSize);
    renderBuffer(bufferCall(r->block, source, r->out.data(),
                            r->frame * frameSize, n * frameSize, {r->frames * frameSize, r->formatFlags, r->rateHz}),
                 RenderPath::fast, moduleKernel);
    const uint8_t* o = r->out.data();
    if (r->formatFlags & kFormat16Bit) {
        for (int32_t i = 0; i < n; ++i) {
            r->lt[size_t(i)] = float(loadI16(o + 4 * i)) * 0x1p-15f;
            r->rt[size_t(i)] = float(loadI16(o + 4 * i + 2)) * 0x1p-15f;
        }
    } else {
        for (int32_t i = 0; i < n; ++i) {
            r->lt[size_t(i)] = float(int32_t(o[2 * i]) - 128) * 0x1p-7f;
            r->rt[size_t(i)] = float(int32_t(o[2 * i + 1]) - 128) * 0x1p-7f;
        }
    }
    r->frame += n;
    return n;
}

CORV_EXPORT const uint8_t* corv_render_output(CorvRender* r) { return r->out.data(); }
CORV_EXPORT const float* corv_render_lt(CorvRender* r) { return r->lt.data(); }
CORV_EXPORT const float* corv_render_rt(CorvRender* r) { return r->rt.data(); }
CORV_EXPORT int32_t corv_render_frame(CorvRender* r) { return r->frame; }

CORV_EXPORT void corv_render_seek(CorvRender* r, int32_t frame) {
    r->frame = frame < 0 ? 0 : (frame > r->frames ? r->frames : frame);
    if (r->floatFrames) r->startFrameRender();
}

CORV_EXPORT void corv_render_set_block(CorvRender* r, const uint8_t* block) {
    uint8_t next[kSettingsBlockBytes];
    std::memcpy(next, block, kSettingsBlockBytes);
    keepHistory(next, r->block);
    std::memcpy(r->block, next, kSettingsBlockBytes);
    // The float render takes its settings once: a new one from here (its
    // filter history starts again).
    if (r->floatFrames) r->startFrameRender();
}

CORV_EXPORT void corv_render_reset(CorvRender* r, const uint8_t* block, int32_t frame) {
    std::memcpy(r->block, block, kSettingsBlockBytes);
    corv_render_seek(r, frame);
}

CORV_EXPORT const uint8_t* corv_render_block(CorvRender* r) {
    return r->floatFrames ? r->frameRender->block() : r->block;
}

CORV_EXPORT void corv_decode_passive(const float* lt, const float* rt, int32_t count, float* left, float* right,
                                     float* centre, float* surround) {
    for (int32_t i = 0; i < count; ++i) {
        const float l = lt[i], r = rt[i];
        left[i] = l;
        right[i] = r;
        centre[i] = (l + r) * 0.5f;
        surround[i] = (r - l) * 0.5f;
    }
}

CORV_EXPORT int32_t corv_engine_select_kernel(int32_t kernel) {
    switch (kernel) {
        case 1: moduleKernel = FastKernel::portable; break;
        case 4: moduleKernel = FastKernel::simd128; break;
        default: moduleKernel = FastKernel::automatic; break;
    }
    return int32_t(activeFastKernel(moduleKernel));
}

// ---- Memory ----

CORV_EXPORT uint8_t* corv_alloc(int32_t bytes) {
    if (bytes < 0) return nullptr;
    return new (std::nothrow) uint8_t[size_t(bytes) + 1]();
}

CORV_EXPORT void corv_free(void* p) { delete[] static_cast<uint8_t*>(p); }

CORV_EXPORT int32_t corv_block_bytes(void) { return kSettingsBlockBytes; }

}  // extern "C"
