#pragma once
// Rendering a clip the way a host does: the clip's audio in buffers of whole
// frames, one execute call per buffer, in order, the source and destination
// being separate buffers, and the settings block carried from call to call.
//
// The clip streams through a small ring of buffers: one thread reads, the
// caller's thread renders, one thread writes, so the whole job runs at the
// speed of the slowest of the three in constant memory.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "files/output_file.h"
#include "wav/wav_file.h"

namespace corv {

// One execute call on the buffer [offsetBytes, offsetBytes + lengthBytes) of the clip.
using ExecuteBuffer = std::function<void(const uint8_t* source, uint8_t* dest, int32_t offsetBytes, int32_t lengthBytes)>;

// Frames rendered whole instead of host buffers: `count` frames of the input
// in, `count` frames of the output out.
using RenderFrames = std::function<void(const uint8_t* source, uint32_t count, uint8_t* dest)>;

// Called after each buffer with the bytes done so far (total -1 when unknown).
using RenderProgress = std::function<void(int64_t doneBytes, int64_t totalBytes)>;

// The host buffer the tool asks for when not told: the size the DLL's hosts use.
constexpr int32_t kDefaultBufferBytes = 16384;

// The host's buffer size for a requested one: whole frames, at least one.
int32_t hostBufferBytes(int32_t requestedBytes, int32_t frameBytes);

// The clip's bytes are 32-bit counts in the host record.
constexpr uint64_t kClipBytesLimit = 2147483647u;

struct StreamJob {
    ByteSource* input = nullptr;   // at the first byte of the audio
    bool lengthKnown = true;
    uint64_t inputBytes = 0;       // the input's audio bytes, when known
    uint32_t inputSampleBytes = 2; // 1 or 2
    bool monoToStereo = false;     // each input sample becomes a frame of two equal samples
    int32_t clipFrameBytes = 4;    // a frame of the clip the host renders
    int32_t bufferBytes = kDefaultBufferBytes;  // requested host buffer size
    ExecuteBuffer execute;         // empty: the clip is copied unchanged
    // Set instead of execute: the input goes through in whole frames of
    // inputFrameBytes, each giving outputFrameBytes (a partial last frame is
    // not audio), and the clip may hold maxFrames frames (0: no limit).
    RenderFrames renderFrames;
    uint64_t maxFrames = 0;
    uint32_t framesPerCall = 4096; // renderFrames takes at most this many frames at a time
    // renderFrames' output lags its input by this many frames (a decoder's
    // transform): so that the output lines up with the input, as many frames
    // are dropped from its start and `drain` gives the last ones after the
    // input ends (it is called with at most framesPerCall frames at a time).
    uint32_t lagFrames = 0;
    std::function<void(uint32_t count, uint8_t* dest)> drain;
    int32_t inputFrameBytes = 0;
    int32_t outputFrameBytes = 0;
    OutputFile* output = nullptr;
    WavFormat outputFormat;        // the header written before the audio
    RenderProgress progress;
    // Sees every rendered byte of the audio, in order, on the rendering
    // thread, before it goes to the output (a meter of what is written).
    std::function<void(const uint8_t* audio, size_t bytes)> outputTap;
};

// What stopped a stream: the input (unreadable or shorter than its header
// says), the output, or a stream of unknown length longer than a clip can be.
enum class StreamFailure { none, input, output, tooLong };

struct StreamResult {
    StreamFailure failure = StreamFailure::none;
    std::string error;             // what failed, in a few words ("cannot write: No space left on device")
    uint64_t clipBytes = 0;        // rendered bytes
    uint64_t frames = 0;           // rendered frames, with renderFrames
    uint64_t clippedSamples = 0;   // samples the linked core clipped, with executeThroughCore (set by its caller)
};

StreamResult runStream(const StreamJob& job);

// The clip's length in host bytes for `inputBytes` of input.
uint64_t clipBytesFor(uint64_t inputBytes, bool monoToStereo, uint32_t sampleBytes);

// An execute call through the linked core on `block`; the samples each call
// clips are added to *clippedSamples.
ExecuteBuffer executeThroughCore(uint8_t* block, int32_t clipBytes, int16_t formatFlags, int32_t sampleRateHz,
                                 uint64_t* clippedSamples);

}  // namespace corv
