#pragma once
// The headphone monitor: each speaker feed convolved with the two head-related
// impulse responses of its direction and summed per ear, so a decoded mix is
// heard on headphones from where its speakers would stand.
//
// Uniformly partitioned convolution (overlap-save): each impulse response is
// cut into blocks of `blockFrames`, each block zero-padded to twice that and
// transformed once at set-up. Per block of input, each speaker is transformed
// once, its spectrum kept in a ring of the last P spectra (P partitions), and
// each ear's spectrum is the sum over speakers and partitions of input times
// filter, so a block costs one forward transform per speaker and one inverse
// per ear whatever the impulse responses' length. Everything is allocated by
// the constructor; process() allocates nothing and takes any number of frames
// per call.
//
// Two timings. Lagging: the output lags the input by exactly one block, and
// any call size costs the same (a plug-in, whose host may call for one frame
// at a time, reports the block as its latency). Aligned: no lag; a call that
// ends inside a block transforms the block as far as it goes (the rest zeros,
// which no earlier output frame hears), so calls of whole blocks cost as much
// as lagging and each other call one block's work more (a file render).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace corv {

// One speaker's pair of impulse responses, at the monitor's rate.
struct EarFilters {
    std::vector<float> left;
    std::vector<float> right;
};

enum class MonitorTiming { lagging, aligned };

class BinauralMonitor {
public:
    // blockFrames: the partition, taken up to a power of two within 16..8192.
    BinauralMonitor(const std::vector<EarFilters>& speakers, int32_t blockFrames,
                    MonitorTiming timing = MonitorTiming::lagging);
    ~BinauralMonitor();
    BinauralMonitor(const BinauralMonitor&) = delete;
    BinauralMonitor& operator=(const BinauralMonitor&) = delete;

    int32_t speakerCount() const { return speakerCount_; }
    // The output's lag behind the input, in frames.
    int32_t latencyFrames() const { return timing_ == MonitorTiming::lagging ? blockFrames_ : 0; }
    // No ear's sample exceeds this many times the largest feed sample: the
    // larger ear's sum over speakers of its responses' magnitudes (about 22
    // for 5.1 through the distribution's set at 48 kHz, equalised as the
    // headphone monitor hears it; only a feed built against the
    // responses comes near it, ordinary sound stays near the feeds' level).
    double gainBound() const { return gainBound_; }

    // feeds[s] holds `frames` samples of speaker s; non-finite samples enter as
    // silence. left and right receive the ears' signals (see the timings).
    void process(const float* const* feeds, uint32_t frames, float* left, float* right);
    // Back to silence, as after construction.
    void reset();

private:
    struct Fft;
    struct AlignedFree {
        void operator()(float* p) const;
    };
    using Buffer = std::unique_ptr<float[], AlignedFree>;  // on 64-byte lines, for the loops' vector code
    static Buffer allocate(size_t floats);
    // The floats one spectrum takes: bins x {re, im}, rounded up to 64 bytes.
    size_t spectrumFloats() const { return (2 * static_cast<size_t>(bins_) + 15) / 16 * 16; }
    void transformBlock();  // the current block's output into out_
    void nextBlock();       // slide: the current block becomes the previous one

    MonitorTiming timing_ = MonitorTiming::lagging;
    int32_t speakerCount_ = 0;
    double gainBound_ = 0;
    int32_t blockFrames_ = 0;
    int32_t partitions_ = 0;
    int32_t bins_ = 0;
    int32_t filled_ = 0;   // frames of the current block taken so far
    int32_t newest_ = 0;   // ring slot of the current block's spectrum
    std::unique_ptr<Fft> fft_;
    size_t stagingFloats_ = 0, spectraFloats_ = 0;
    Buffer staging_;  // speakers x 2 blocks: the previous block, then the current one
    Buffer spectra_;  // speakers x partitions x bins x {re, im}: the input spectra ring
    Buffer filters_;  // speakers x ears x partitions x bins x {re, im}
    Buffer sum_;      // bins x {re, im}
    Buffer time_;     // 2 blocks
    Buffer out_;      // ears x block: a block's output (lagging: the last complete one)
};

}  // namespace corv
