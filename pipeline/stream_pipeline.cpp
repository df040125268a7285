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

StreamResult runStream(const StreamJob& job) {
    StreamResult result;
    const bool byFrames = bool(job.renderFrames);
    const int32_t step = hostBufferBytes(job.bufferBytes, job.clipFrameBytes);
    const int32_t perChunk = step >= kChunkTargetBytes ? 1 : kChunkTargetBytes / step;
    // Whole frames: chunks of whole calls, so that the calls fall where they
    // would over the clip in one piece.
    const size_t framesPerChunk =
        byFrames ? size_t(job.framesPerCall) * (size_t(kChunkTargetBytes) / size_t(job.outputFrameBytes) / job.framesPerCall + 1) : 0;
    const size_t chunkClip = byFrames ? framesPerChunk * size_t(job.outputFrameBytes) : size_t(step) * size_t(perChunk);
    const size_t chunkIn = byFrames ? framesPerChunk * size_t(job.inputFrameBytes)
                           : job.monoToStereo ? chunkClip / 2  // a stereo frame is two samples
                                              : chunkClip;
    const uint64_t knownClip = byFrames ? job.inputBytes / uint64_t(job.inputFrameBytes) * uint64_t(job.outputFrameBytes)
                                        : clipBytesFor(job.inputBytes, job.monoToStereo, job.inputSampleBytes);
    const int64_t totalClip = job.lengthKnown ? int64_t(knownClip) : -1;

    std::string error;
    const std::vector<uint8_t> header = wavHeaderBytes(job.outputFormat, uint64_t(totalClip < 0 ? 0 : totalClip),
                                                       job.lengthKnown);
    if (!job.output->write(header.data(), header.size(), error)) {
        result.failure = StreamFailure::output;
        result.error = "cannot write: " + error;
        return result;
    }

    Slot slots[kSlots];
    SlotQueue freeSlots, filled, rendered;
    for (int i = 0; i < kSlots; ++i) freeSlots.push(i);
    std::string readError, writeError;
    bool stop = false;  // set by the renderer after a failure; read by the reader between chunks
    std::mutex stopLock;
    auto stopped = [&] {
        std::lock_guard<std::mutex> lock(stopLock);
        return stop;
    };

    std::thread reader([&] {
        uint64_t left = job.inputBytes;
        for (;;) {
            const int s = freeSlots.pop();
            if (s < 0 || stopped()) break;
            Slot& slot = slots[s];
            size_t want = chunkIn;
            if (job.lengthKnown && left < want) want = size_t(left);
            slot.in.resize(chunkIn);
            slot.inBytes = want ? job.input->read(slot.in.data(), want) : 0;
            left -= slot.inBytes;
            if (job.lengthKnown && slot.inBytes < want) {
                readError = job.input->error().empty()
                                ? "truncated: the data chunk ends after " + std::to_string(job.inputBytes - left) +
                                      " of its " + std::to_string(job.inputBytes) + " bytes"
                                : job.input->error();
                break;
            }
            if (slot.inBytes == 0) break;
            filled.push(s);
            if (job.lengthKnown && left == 0) break;
        }
        filled.push(-1);
    });

    std::thread writer([&] {
        for (;;) {
            const int s = rendered.pop();
            if (s < 0) break;
            Slot& slot = slots[s];
            std::string e;
            bool failedBefore;
            {
                std::lock_guard<std::mutex> lock(stopLock);
                failedBefore = !writeError.empty();
            }
            if (!failedBefore && !job.output->write(slot.out.data(), slot.clipBytes, e)) {
                std::lock_guard<std::mutex> lock(stopLock);
                writeError = "cannot write: " + e;
            }
            freeSlots.push(s);
        }
    });

    // The renderer: the caller's thread, in clip order.
    uint64_t done = 0, framesDone = 0;
    bool tooLong = false;
    for (;;) {
        const int s = filled.pop();
        if (s < 0) break;
        Slot& slot = slots[s];
        const uint8_t* source = slot.in.data();
        const size_t frames = byFrames ? slot.inBytes / size_t(job.inputFrameBytes) : 0;
        slot.clipBytes = byFrames           ? frames * size_t(job.outputFrameBytes)
                         : job.monoToStereo ? size_t(clipBytesFor(slot.inBytes, true, job.inputSampleBytes))
                                            : slot.inBytes;
        if (byFrames ? job.maxFrames && framesDone + frames > job.maxFrames : done + slot.clipBytes > kClipBytesLimit) {
            tooLong = true;  // a stream of unknown length that turned out too long
        }
        if (job.monoToStereo) {
            slot.clip.resize(chunkClip);
            widenMono(slot.in.data(), slot.inBytes, job.inputSampleBytes, slot.clip.data());
            source = slot.clip.data();
        }
        slot.out.resize(chunkClip);
        bool failed = tooLong;
        {
            std::lock_guard<std::mutex> lock(stopLock);
            failed = failed || !writeError.empty();
        }
        if (!failed && byFrames) {
            for (size_t at = 0; at < frames; at += job.framesPerCall) {
                const uint32_t n = uint32_t(frames - at < job.framesPerCall ? frames - at : job.framesPerCall);
                job.renderFrames(source + at * size_t(job.inputFrameBytes), n,
                                 slot.out.data() + at * size_t(job.outputFrameBytes));
            }
        }
        if (!failed) {
            for (size_t at = 0; !byFrames && at < slot.clipBytes; at += size_t(step)) {
                const int32_t length = int32_t(slot.clipBytes - at < size_t(step) ? slot.clipBytes - at : size_t(step));
                if (job.execute) job.execute(source + at, slot.out.data() + at, int32_t(done + at), length);
                else std::memcpy(slot.out.data() + at, source + at, size_t(length));
            }
            done += slot.clipBytes;
            framesDone += frames;
            if (job.progress) job.progress(int64_t(done), totalClip);
            rendered.push(s);
        } else {
            {
                std::lock_guard<std::mutex> lock(stopLock);
                stop = true;
            }
            freeSlots.push(s);
        }
    }
    freeSlots.push(-1);  // the reader may be waiting for a slot
    reader.join();
    rendered.push(-1);
    writer.join();

    result.clipBytes = done;
    result.frames = framesDone;
    if (tooLong) result = {StreamFailure::tooLong, "longer than a clip can be", done, framesDone};
    else if (!readError.empty()) result = {StreamFailure::input, readError, done, framesDone};
    else if (!writeError.empty()) result = {StreamFailure::output, writeError, done, framesDone};
    if (result.failure != StreamFailure::none) return result;
    if (done & 1u) {  // the data chunk's pad byte
        const uint8_t zero = 0;
        if (!job.output->write(&zero, 1, error)) result = {StreamFailure::output, "cannot write: " + error, done, framesDone};
    }
    if (!job.lengthKnown) {
        // The sizes are known now; a file gets them, a pipe keeps 0xFFFFFFFF.
        const std::vector<uint8_t> final = wavHeaderBytes(job.outputFormat, done, true);
        if (final.size() == header.size()) job.output->rewriteAt(0, final.data(), final.size());
    }
    return result;
}

ExecuteBuffer executeThroughCore(uint8_t* block, int32_t clipBytes, int16_t flags, int32_t rate) {
    return [=](const uint8_t* source, uint8_t* dest, int32_t offsetBytes, int32_t lengthBytes) {
        FilterRecordView call;
        call.block = block;
        call.source = source;
        call.dest = dest;
        call.bufferOffset = offsetBytes;
        call.bufferLength = lengthBytes;
        call.clipLength = clipBytes;
        call.formatFlags = flags;
        call.sampleRate = rate;
        renderBuffer(call);
    };
}

}  // namespace corv
