#include "monitor/binaural_monitor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/real_fft.h"

namespace corv {

// The real transforms of two blocks, both ways: the engine's own (the
// decoder's), so the monitor needs no library of transforms.
struct BinauralMonitor::Fft {
    explicit Fft(int32_t n) : fft(n) {}
    RealFft fft;
    // n reals into n / 2 + 1 complex values (re, im).
    void toSpectrum(const float* time, float* spectrum) { fft.forward(time, spectrum); }
    // Back: n / 2 + 1 complex values into n reals, unscaled.
    void toTime(const float* spectrum, float* time) { fft.inverse(spectrum, time); }
};

namespace {

constexpr int kEars = 2;

}  // namespace

void BinauralMonitor::AlignedFree::operator()(float* p) const { ::operator delete[](p, std::align_val_t(64)); }

BinauralMonitor::Buffer BinauralMonitor::allocate(size_t floats) {
    Buffer b(static_cast<float*>(::operator new[](floats * sizeof(float), std::align_val_t(64))));
    std::fill(b.get(), b.get() + floats, 0.0f);
    return b;
}

BinauralMonitor::BinauralMonitor(const std::vector<EarFilters>& speakers, int32_t blockFrames, MonitorTiming timing)
    : timing_(timing), speakerCount_(static_cast<int32_t>(speakers.size())) {
    blockFrames_ = 16;
    while (blockFrames_ < blockFrames && blockFrames_ < 8192) blockFrames_ *= 2;
    const int32_t b = blockFrames_;
    size_t longest = 1;
    double sumLeft = 0, sumRight = 0;
    for (const EarFilters& s : speakers) {
        longest = std::max({longest, s.left.size(), s.right.size()});
        for (float v : s.left) sumLeft += std::fabs(v);
        for (float v : s.right) sumRight += std::fabs(v);
    }
    gainBound_ = std::max(sumLeft, sumRight);
    partitions_ = static_cast<int32_t>((longest + b - 1) / b);
    bins_ = b + 1;
    const int32_t n = 2 * b;
    fft_ = std::make_unique<Fft>(n);

    // Each spectrum starts on a 64-byte line: the transforms' vector code reads
    // and writes aligned.
    const size_t binFloats = spectrumFloats();
    stagingFloats_ = static_cast<size_t>(speakerCount_) * n;
    spectraFloats_ = static_cast<size_t>(speakerCount_) * partitions_ * binFloats;
    staging_ = allocate(stagingFloats_);
    spectra_ = allocate(spectraFloats_);
    filters_ = allocate(static_cast<size_t>(speakerCount_) * kEars * partitions_ * binFloats);
    sum_ = allocate(binFloats);
    time_ = allocate(static_cast<size_t>(n));
    out_ = allocate(static_cast<size_t>(kEars) * b);

    // Each partition of each response, zero-padded to two blocks, transformed
    // once. The inverse transform is unscaled: the 1/n goes into the filters.
    const float scale = 1.0f / static_cast<float>(n);
    for (int32_t s = 0; s < speakerCount_; ++s) {
        for (int ear = 0; ear < kEars; ++ear) {
            const std::vector<float>& h = ear == 0 ? speakers[s].left : speakers[s].right;
            for (int32_t p = 0; p < partitions_; ++p) {
                std::fill(time_.get(), time_.get() + n, 0.0f);
                for (int32_t k = 0; k < b; ++k) {
                    const size_t i = static_cast<size_t>(p) * b + k;
                    if (i < h.size()) time_[k] = h[i] * scale;
                }
                fft_->toSpectrum(time_.get(),
                                 &filters_[((static_cast<size_t>(s) * kEars + ear) * partitions_ + p) * binFloats]);
            }
        }
    }
}

BinauralMonitor::~BinauralMonitor() = default;

void BinauralMonitor::reset() {
    std::fill(staging_.get(), staging_.get() + stagingFloats_, 0.0f);
    std::fill(spectra_.get(), spectra_.get() + spectraFloats_, 0.0f);
    std::fill(out_.get(), out_.get() + 2 * static_cast<size_t>(blockFrames_), 0.0f);
    filled_ = 0;
    newest_ = 0;
}

void BinauralMonitor::process(const float* const* feeds, uint32_t frames, float* left, float* right) {
    const int32_t b = blockFrames_;
    uint32_t done = 0;
    while (done < frames) {
        const int32_t start = filled_;
        const uint32_t take = std::min<uint32_t>(frames - done, static_cast<uint32_t>(b - start));
        for (int32_t s = 0; s < speakerCount_; ++s) {
            float* dst = &staging_[static_cast<size_t>(s) * 2 * b + b + start];
            const float* src = feeds[s] + done;
            for (uint32_t i = 0; i < take; ++i) dst[i] = std::isfinite(src[i]) ? src[i] : 0.0f;
        }
        filled_ += static_cast<int32_t>(take);
        const bool complete = filled_ == b;
        // Lagging: the frames out are the last complete block's, read out over
        // this one. Aligned: this block's own, computed now, when it is complete
        // or the call ends inside it (the frames not yet given are zeros, which
        // reach no output frame before them).
        if (timing_ == MonitorTiming::lagging) {
            std::memcpy(left + done, &out_[start], take * sizeof(float));
            std::memcpy(right + done, &out_[b + start], take * sizeof(float));
            if (complete) transformBlock();
        } else {
            transformBlock();
            std::memcpy(left + done, &out_[start], take * sizeof(float));
            std::memcpy(right + done, &out_[b + start], take * sizeof(float));
        }
        done += take;
        if (complete) nextBlock();
    }
}

void BinauralMonitor::transformBlock() {
    const int32_t b = blockFrames_;
    const size_t binFloats = spectrumFloats();
    // Each speaker's last two blocks (the current one as far as it is filled,
    // zeros after) into the ring's slot of the current block.
    for (int32_t s = 0; s < speakerCount_; ++s)
        fft_->toSpectrum(&staging_[static_cast<size_t>(s) * 2 * b],
                         &spectra_[(static_cast<size_t>(s) * partitions_ + newest_) * binFloats]);
    for (int ear = 0; ear < kEars; ++ear) {
        float* y = sum_.get();
        std::fill(y, y + binFloats, 0.0f);
        for (int32_t s = 0; s < speakerCount_; ++s) {
            for (int32_t p = 0; p < partitions_; ++p) {
                const int32_t slot = (newest_ - p + partitions_) % partitions_;
                const float* x = &spectra_[(static_cast<size_t>(s) * partitions_ + slot) * binFloats];
                const float* h = &filters_[((static_cast<size_t>(s) * kEars + ear) * partitions_ + p) * binFloats];
                for (size_t k = 0; k < 2 * static_cast<size_t>(bins_); k += 2) {
                    y[k] += x[k] * h[k] - x[k + 1] * h[k + 1];
                    y[k + 1] += x[k] * h[k + 1] + x[k + 1] * h[k];
                }
            }
        }
        fft_->toTime(y, time_.get());
        // Overlap-save: the second half is the block's linear convolution.
        std::memcpy(&out_[static_cast<size_t>(ear) * b], &time_[b], b * sizeof(float));
    }
}

void BinauralMonitor::nextBlock() {
    const int32_t b = blockFrames_;
    for (int32_t s = 0; s < speakerCount_; ++s) {
        float* two = &staging_[static_cast<size_t>(s) * 2 * b];
        std::memcpy(two, two + b, b * sizeof(float));
        std::fill(two + b, two + 2 * b, 0.0f);
    }
    newest_ = (newest_ + 1) % partitions_;
    filled_ = 0;
}

}  // namespace corv
