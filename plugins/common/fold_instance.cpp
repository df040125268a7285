/*
 * Folds six input channels to left, centre, right and surround, then encodes those four into the
 * two outputs, a chunk at a time on the stack. Each run() copies the controls first, so all its
 * chunks use the same values, and reports the latency before it touches audio. The encoder and the
 * bypass delay carry their history from chunk to chunk and run to run, so both must get the frames
 * in order.
 */
#include "plugins/common/fold_instance.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/level_gains.h"
#include "render/float_mode.h"

namespace corv {

using namespace ports;

namespace {

// latencyFrames() and run() both read the controls through these two helpers, so they reach the
// same latency for the same control values.
bool simpleEncoder(float encoder) { return encoder == 1.0f; }
PhaseNetwork networkOf(float network) { return network == 1.0f ? PhaseNetwork::wideband : PhaseNetwork::classic; }

}  // namespace

uint32_t FoldInstance::latencyFrames() const {
    return encoderLatency(simpleEncoder(control(kFoldEncoder)), networkOf(control(kFoldNetwork)));
}

void FoldInstance::run(size_t frames) {
    const DefaultFloatMode floatMode;
    float c[kFoldControlCount];
    for (uint32_t p = 0; p < kFoldControlCount; ++p) c[p] = control(p);
    StreamSettings s;
    s.simple = simpleEncoder(c[kFoldEncoder]);
    s.network = networkOf(c[kFoldNetwork]);
    // Only the first level's address is passed, so the level controls must stay next to each other
    // in the port order.
    levelGainsFrom(&c[kFoldLevelLeft], s.gain);
    const bool bypass = c[kFoldEnabled] == 0.0f;
    const uint32_t latency = encoderLatency(s.simple, s.network);
    reportLatency(kFoldLatency, latency);
    // The inputs' layout, fixed when the program is built: no lookup, no
    // string work and no allocation in run().
    constexpr SpeakerLayout kInputs = speakerLayoutOf(Variant::fold).speakers;
    const FoldPlan plan = makeFoldPlan(kInputs, c[kFoldLfe] == 1.0f, c[kFoldTrim]);

    float* const outLt = port_[kFoldOutLt];
    float* const outRt = port_[kFoldOutRt];
    // The latency is already written by now, so a host gets it even from a run with a missing
    // buffer. The encoder, the bypass delay and the display are then left as they were.
    for (uint32_t i = 0; i < kFoldInputCount; ++i)
        if (!port_[kFoldFirstAudio + i]) return;
    if (!outLt || !outRt) return;

    // The encoder runs in bypass too (its history stays current); the inputs are
    // copied first, since the host may hand an input buffer as an output. The
    // folded channels' power places the inline display's dot.
    double power[4] = {0, 0, 0, 0};
    for (size_t first = 0; first < frames; first += kChunkFrames) {
        // The last chunk takes what is left: 600 frames run as 256, 256 and 88.
        const uint32_t n = uint32_t(std::min<size_t>(kChunkFrames, frames - first));
        float in[kFoldInputCount][kChunkFrames];
        const float* inputs[kFoldInputCount];
        for (uint32_t ch = 0; ch < kFoldInputCount; ++ch) {
            std::memcpy(in[ch], port_[kFoldFirstAudio + ch] + first, n * sizeof(float));
            inputs[ch] = in[ch];
        }
        float l[kChunkFrames], cc[kChunkFrames], r[kChunkFrames], sur[kChunkFrames];
        foldFrames(plan, inputs, 1, n, l, cc, r, sur);
        renderStreamChannels(encoder_, s, l, cc, r, sur, outLt + first, outRt + first, n);
        for (uint32_t i = 0; i < n; ++i) {
            // The cast makes the product a double, so squaring a large float cannot overflow.
            power[0] += double(admitStreamSample(l[i])) * admitStreamSample(l[i]);
            power[1] += double(admitStreamSample(cc[i])) * admitStreamSample(cc[i]);
            power[2] += double(admitStreamSample(r[i])) * admitStreamSample(r[i]);
            power[3] += double(admitStreamSample(sur[i])) * admitStreamSample(sur[i]);
        }
        // This must follow the encoder, whose frames are in the output buffers by now. It steps
        // once a frame with bypass on or off, so the delay has no gap when the control changes.
        for (uint32_t i = 0; i < n; ++i)
            bypass_.step(admitStreamSample(in[0][i]), admitStreamSample(in[1][i]), latency, bypass, outLt[first + i],
                         outRt[first + i]);
    }
    // Neither variable has a value yet, so they are read only when powerCentre returns true;
    // otherwise this run shows no position.
    int16_t x, y;
    if (FieldDisplay::powerCentre(power[0], power[1], power[2], power[3], x, y)) showPosition(x, y, frames);
}

}  // namespace corv
