#include "pipeline/stream_pipeline.h"

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "core/host_record.h"
#include "render/render_buffer.h"

namespace corv {

namespace {

constexpr int kSlots = 4;                  // buffers in flight
constexpr int32_t kChunkTargetBytes = 1 << 18;  // host buffers are grouped into chunks of about this much

// Slot numbers handed from one stage to the next; -1 ends the stream.
class SlotQueue {
public:
    void push(int slot) {
        {
            std::lock_guard<std::mutex> lock(m_);
            q_.push_back(slot);
        }
        cv_.notify_one();
    }
    int pop() {
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [&] { return !q_.empty(); });
        const int slot = q_.front();
        q_.pop_front();
        return slot;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<int> q_;
};

struct Slot {
    std::vector<uint8_t> in, clip, out;
    size_t inBytes = 0;
    size_t clipBytes = 0;
};

void widenMono(const uint8_t* in, size_t inBytes, uint32_t sampleBytes, uint8_t* clip) {
    const size_t samples = inBytes / sampleBytes;
    if (sampleBytes == 2) {
        for (size_t i = 0; i < samples; ++i) {
            std::memcpy(clip + 4 * i, in + 2 * i, 2);
            std::memcpy(clip + 4 * i + 2, in + 2 * i, 2);
        }
    } else {
        for (size_t i = 0; i < samples; ++i) clip[2 * i] = clip[2 * i + 1] = in[i];
    }
    // A trailing part of a sample stays as it was, as a part of a frame does.
    std::memcpy(clip + samples * sampleBytes * 2, in + samples * sampleBytes, inBytes - samples * sampleBytes);
}

}  // namespace

int32_t hostBufferBytes(int32_t requestedBytes, int32_t frameBytes) {
    const int32_t frames = requestedBytes / frameBytes;
    return (frames < 1 ? 1 : frames) * frameBytes;
}

uint64_t clipBytesFor(uint64_t inputBytes, bool monoToStereo, uint32_t sampleBytes) {
    if (!monoToStereo) return inputBytes;
    return inputBytes / sampleBytes * sampleBytes * 2 + inputBytes % sampleBytes;  // a part of a sample stays
}

namespace {

// How the clip is cut: chunks of input read at once, the clip bytes each gives,
// and the clip's length when the input's is known. In host buffers a chunk is
// whole buffers; in whole frames it is whole calls, so that the calls fall
// where they would over the clip in one piece.
struct ChunkShape {
    size_t inBytes = 0;    // input bytes per chunk
    size_t clipBytes = 0;  // clip (or output) bytes per chunk
    int32_t step = 0;      // bytes per execute call (host buffers)
    int64_t totalClip = -1;
};

ChunkShape hostBufferShape(const StreamJob& job) {
    ChunkShape c;
    c.step = hostBufferBytes(job.bufferBytes, job.clipFrameBytes);
    const int32_t perChunk = c.step >= kChunkTargetBytes ? 1 : kChunkTargetBytes / c.step;
    c.clipBytes = size_t(c.step) * size_t(perChunk);
    c.inBytes = job.monoToStereo ? c.clipBytes / 2 : c.clipBytes;  // a stereo frame is two samples
    if (job.lengthKnown) c.totalClip = int64_t(clipBytesFor(job.inputBytes, job.monoToStereo, job.inputSampleBytes));
    return c;
}

ChunkShape frameShape(const StreamJob& job) {
    ChunkShape c;
    const size_t frames =
        size_t(job.framesPerCall) * (size_t(kChunkTargetBytes) / size_t(job.outputFrameBytes) / job.framesPerCall + 1);
    c.clipBytes = frames * size_t(job.outputFrameBytes);
    c.inBytes = frames * size_t(job.inputFrameBytes);
    if (job.lengthKnown)
        c.totalClip = int64_t(job.inputBytes / uint64_t(job.inputFrameBytes) * uint64_t(job.outputFrameBytes));
    return c;
}

// One stream: the reader and the writer on threads of their own, the render
// on the caller's, a slot passing from one to the next.
class StreamRun {
public:
    explicit StreamRun(const StreamJob& job)
        : job_(job), byFrames_(bool(job.renderFrames)), shape_(byFrames_ ? frameShape(job) : hostBufferShape(job)) {
        for (int i = 0; i < kSlots; ++i) freeSlots_.push(i);
    }

    StreamResult run();

private:
    void readChunks();
    void writeChunks();
    bool failed();
    void renderFrameCalls(Slot& slot, const uint8_t* source, size_t frames);
    void renderHostBuffers(Slot& slot, const uint8_t* source);
    void renderChunks();
    void drainLag();
    void finishOutput(StreamResult& result, size_t headerBytes);

    const StreamJob& job_;
    const bool byFrames_;
    const ChunkShape shape_;
    Slot slots_[kSlots];
    SlotQueue freeSlots_, filled_, rendered_;
    std::mutex lock_;  // guards the three below
    std::string readError_, writeError_;
    bool stop_ = false;  // set by the renderer after a failure; read by the reader between chunks
    uint64_t done_ = 0, framesDone_ = 0;
    uint64_t lagLeft_ = 0;  // frames still to drop from the output's start
    bool tooLong_ = false;
};

bool StreamRun::failed() {
    std::lock_guard<std::mutex> lock(lock_);
    return !writeError_.empty();
}

void StreamRun::readChunks() {
    uint64_t left = job_.inputBytes;
    for (;;) {
        const int s = freeSlots_.pop();
        {
            std::lock_guard<std::mutex> lock(lock_);
            if (s < 0 || stop_) break;
        }
        Slot& slot = slots_[s];
        size_t want = shape_.inBytes;
        if (job_.lengthKnown && left < want) want = size_t(left);
        slot.in.resize(shape_.inBytes);
        slot.inBytes = want ? job_.input->read(slot.in.data(), want) : 0;
        left -= slot.inBytes;
        if (job_.lengthKnown && slot.inBytes < want) {
            readError_ = job_.input->error().empty()
                             ? "truncated: the data chunk ends after " + std::to_string(job_.inputBytes - left) +
                                   " of its " + std::to_string(job_.inputBytes) + " bytes"
                             : job_.input->error();
            break;
        }
        if (slot.inBytes == 0) break;
        filled_.push(s);
        if (job_.lengthKnown && left == 0) break;
    }
    filled_.push(-1);
}

void StreamRun::writeChunks() {
    for (;;) {
        const int s = rendered_.pop();
        if (s < 0) break;
        Slot& slot = slots_[s];
        std::string e;
        if (!failed() && !job_.output->write(slot.out.data(), slot.clipBytes, e)) {
            std::lock_guard<std::mutex> lock(lock_);
            writeError_ = "cannot write: " + e;
        }
        freeSlots_.push(s);
    }
}

// Whole frames, at most framesPerCall a call.
void StreamRun::renderFrameCalls(Slot& slot, const uint8_t* source, size_t frames) {
    for (size_t at = 0; at < frames; at += job_.framesPerCall) {
        const uint32_t n = uint32_t(frames - at < job_.framesPerCall ? frames - at : job_.framesPerCall);
        job_.renderFrames(source + at * size_t(job_.inputFrameBytes), n,
                          slot.out.data() + at * size_t(job_.outputFrameBytes));
    }
}

// One execute call per host buffer, at the buffer's offset in the clip (a copy without one).
void StreamRun::renderHostBuffers(Slot& slot, const uint8_t* source) {
    const size_t step = size_t(shape_.step);
    for (size_t at = 0; at < slot.clipBytes; at += step) {
        const int32_t length = int32_t(slot.clipBytes - at < step ? slot.clipBytes - at : step);
        if (job_.execute) job_.execute(source + at, slot.out.data() + at, int32_t(done_ + at), length);
        else std::memcpy(slot.out.data() + at, source + at, size_t(length));
    }
}

// The renderer: the caller's thread, in clip order.
void StreamRun::renderChunks() {
    for (;;) {
        const int s = filled_.pop();
        if (s < 0) break;
        Slot& slot = slots_[s];
        const uint8_t* source = slot.in.data();
        const size_t frames = byFrames_ ? slot.inBytes / size_t(job_.inputFrameBytes) : 0;
        slot.clipBytes = byFrames_           ? frames * size_t(job_.outputFrameBytes)
                         : job_.monoToStereo ? size_t(clipBytesFor(slot.inBytes, true, job_.inputSampleBytes))
                                             : slot.inBytes;
        // A stream of unknown length may turn out too long.
        if (byFrames_ ? job_.maxFrames && framesDone_ + frames > job_.maxFrames : done_ + slot.clipBytes > kClipBytesLimit)
            tooLong_ = true;
        if (job_.monoToStereo) {
            slot.clip.resize(shape_.clipBytes);
            widenMono(slot.in.data(), slot.inBytes, job_.inputSampleBytes, slot.clip.data());
            source = slot.clip.data();
        }
        slot.out.resize(shape_.clipBytes);
        if (tooLong_ || failed()) {
            {
                std::lock_guard<std::mutex> lock(lock_);
                stop_ = true;
            }
            freeSlots_.push(s);
            continue;
        }
        if (byFrames_) renderFrameCalls(slot, source, frames);
        else renderHostBuffers(slot, source);
        if (lagLeft_ > 0 && frames > 0) {
            const size_t drop = size_t(lagLeft_ < frames ? lagLeft_ : frames), bytes = size_t(job_.outputFrameBytes);
            std::memmove(slot.out.data(), slot.out.data() + drop * bytes, (frames - drop) * bytes);
            slot.clipBytes -= drop * bytes;
            lagLeft_ -= drop;
        }
        if (job_.outputTap) job_.outputTap(slot.out.data(), slot.clipBytes);
        done_ += slot.clipBytes;
        framesDone_ += frames;
        if (job_.progress) job_.progress(int64_t(done_), shape_.totalClip);
        rendered_.push(s);
    }
}

// The frames the lag held back, once the input has ended: as many as were
// dropped from the start, so the output has the input's length.
void StreamRun::drainLag() {
    const uint64_t frames = job_.lagFrames - lagLeft_;
    if (frames == 0 || !job_.drain || tooLong_ || failed()) return;
    {
        std::lock_guard<std::mutex> lock(lock_);
        if (!readError_.empty()) return;
    }
    const int s = freeSlots_.pop();
    if (s < 0) return;
    Slot& slot = slots_[s];
    const size_t bytes = size_t(job_.outputFrameBytes);
    slot.out.resize(size_t(frames) * bytes);
    for (uint64_t at = 0; at < frames; at += job_.framesPerCall) {
        const uint32_t n = uint32_t(frames - at < job_.framesPerCall ? frames - at : job_.framesPerCall);
        job_.drain(n, slot.out.data() + size_t(at) * bytes);
    }
    slot.clipBytes = size_t(frames) * bytes;
    if (job_.outputTap) job_.outputTap(slot.out.data(), slot.clipBytes);
    done_ += slot.clipBytes;
    rendered_.push(s);
}

// The data chunk's pad byte, and the sizes of a stream of unknown length,
// known now: a file gets them, a pipe keeps 0xFFFFFFFF.
void StreamRun::finishOutput(StreamResult& result, size_t headerBytes) {
    std::string error;
    if (done_ & 1u) {
        const uint8_t zero = 0;
        if (!job_.output->write(&zero, 1, error)) result = {StreamFailure::output, "cannot write: " + error, done_, framesDone_};
    }
    if (!job_.lengthKnown) {
        const std::vector<uint8_t> final = wavHeaderBytes(job_.outputFormat, done_, true);
        if (final.size() == headerBytes) job_.output->rewriteAt(0, final.data(), final.size());
    }
}

StreamResult StreamRun::run() {
    StreamResult result;
    std::string error;
    const std::vector<uint8_t> header =
        wavHeaderBytes(job_.outputFormat, uint64_t(shape_.totalClip < 0 ? 0 : shape_.totalClip), job_.lengthKnown);
    if (!job_.output->write(header.data(), header.size(), error))
        return {StreamFailure::output, "cannot write: " + error, 0, 0};
    std::thread reader([this] { readChunks(); });
    std::thread writer([this] { writeChunks(); });
    lagLeft_ = byFrames_ ? job_.lagFrames : 0;
    renderChunks();
    if (byFrames_) drainLag();
    freeSlots_.push(-1);  // the reader may be waiting for a slot
    reader.join();
    rendered_.push(-1);
    writer.join();

    if (tooLong_) return {StreamFailure::tooLong, "longer than a clip can be", done_, framesDone_};
    if (!readError_.empty()) return {StreamFailure::input, readError_, done_, framesDone_};
    if (!writeError_.empty()) return {StreamFailure::output, writeError_, done_, framesDone_};
    result.clipBytes = done_;
    result.frames = framesDone_;
    finishOutput(result, header.size());
    return result;
}

}  // namespace

StreamResult runStream(const StreamJob& job) { return StreamRun(job).run(); }

ExecuteBuffer executeThroughCore(uint8_t* block, int32_t clipBytes, int16_t flags, int32_t rate,
                                 uint64_t* clippedSamples) {
    return [=](const uint8_t* source, uint8_t* dest, int32_t offsetBytes, int32_t lengthBytes) {
        *clippedSamples +=
            renderBuffer(bufferCall(block, source, dest, offsetBytes, lengthBytes, {clipBytes, flags, rate}));
    };
}

}  // namespace corv
