#include "monitor/binaural_monitor.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace corv {

struct BinauralMonitor::Fft {
    kiss_fftr_cfg forward = nullptr;
    kiss_fftr_cfg inverse = nullptr;
    ~Fft() {
        kiss_fftr_free(forward);
        kiss_fftr_free(inverse);
    }
};

namespace {

constexpr int kEars = 2;

kiss_fft_cpx* asComplex(float* p) { return reinterpret_cast<kiss_fft_cpx*>(p); }

}  // namespace

BinauralMonitor::BinauralMonitor(const std::vector<EarFilters>& speakers, int32_t blockFrames)
    : speakerCount_(static_cast<int32_t>(speakers.size())), fft_(new Fft) {
    blockFrames_ = 16;
    while (blockFrames_ < blockFrames && blockFrames_ < 8192) blockFrames_ *= 2;
    blockFrames = blockFrames_;
    size_t longest = 1;
    for (const EarFilters& s : speakers) longest = std::max({longest, s.left.size(), s.right.size()});
    partitions_ = static_cast<int32_t>((longest + blockFrames - 1) / blockFrames);
    bins_ = blockFrames + 1;
    const int32_t n = 2 * blockFrames;
    fft_->forward = kiss_fftr_alloc(n, 0, nullptr, nullptr);
    fft_->inverse = kiss_fftr_alloc(n, 1, nullptr, nullptr);
    if (!fft_->forward || !fft_->inverse) throw std::bad_alloc();

    const size_t binFloats = 2 * static_cast<size_t>(bins_);
    staging_.assign(static_cast<size_t>(speakerCount_) * n, 0.0f);
    spectra_.assign(static_cast<size_t>(speakerCount_) * partitions_ * binFloats, 0.0f);
    filters_.assign(static_cast<size_t>(speakerCount_) * kEars * partitions_ * binFloats, 0.0f);
    sum_.assign(binFloats, 0.0f);
    time_.assign(n, 0.0f);
    out_.assign(static_cast<size_t>(kEars) * blockFrames, 0.0f);

    // Each partition of each response, zero-padded to two blocks, transformed
    // once. The inverse transform is unscaled: the 1/n goes into the filters.
    const float scale = 1.0f / static_cast<float>(n);
    for (int32_t s = 0; s < speakerCount_; ++s) {
        for (int ear = 0; ear < kEars; ++ear) {
            const std::vector<float>& h = ear == 0 ? speakers[s].left : speakers[s].right;
            for (int32_t p = 0; p < partitions_; ++p) {
                std::fill(time_.begin(), time_.end(), 0.0f);
                for (int32_t k = 0; k < blockFrames; ++k) {
                    const size_t i = static_cast<size_t>(p) * blockFrames + k;
                    if (i < h.size()) time_[k] = h[i] * scale;
                }
                float* dst = &filters_[((static_cast<size_t>(s) * kEars + ear) * partitions_ + p) * binFloats];
                kiss_fftr(fft_->forward, time_.data(), asComplex(dst));
            }
        }
    }
}

BinauralMonitor::~BinauralMonitor() = default;

void BinauralMonitor::reset() {
    std::fill(staging_.begin(), staging_.end(), 0.0f);
    std::fill(spectra_.begin(), spectra_.end(), 0.0f);
    std::fill(out_.begin(), out_.end(), 0.0f);
    filled_ = 0;
    newest_ = 0;
}

void BinauralMonitor::process(const float* const* feeds, uint32_t frames, float* left, float* right) {
    const int32_t b = blockFrames_;
    uint32_t done = 0;
    while (done < frames) {
        const uint32_t take = std::min<uint32_t>(frames - done, static_cast<uint32_t>(b - filled_));
        for (int32_t s = 0; s < speakerCount_; ++s) {
            float* dst = &staging_[static_cast<size_t>(s) * 2 * b + b + filled_];
            const float* src = feeds[s] + done;
            for (uint32_t i = 0; i < take; ++i) dst[i] = std::isfinite(src[i]) ? src[i] : 0.0f;
        }
        std::memcpy(left + done, &out_[filled_], take * sizeof(float));
        std::memcpy(right + done, &out_[b + filled_], take * sizeof(float));
        filled_ += static_cast<int32_t>(take);
        done += take;
        if (filled_ == b) {
            runBlock();
            filled_ = 0;
        }
    }
}

void BinauralMonitor::runBlock() {
    const int32_t b = blockFrames_;
    const size_t binFloats = 2 * static_cast<size_t>(bins_);
    newest_ = (newest_ + 1) % partitions_;
    // Transform each speaker's last two blocks into the ring, then slide.
    for (int32_t s = 0; s < speakerCount_; ++s) {
        float* two = &staging_[static_cast<size_t>(s) * 2 * b];
        float* dst = &spectra_[(static_cast<size_t>(s) * partitions_ + newest_) * binFloats];
        kiss_fftr(fft_->forward, two, asComplex(dst));
        std::memmove(two, two + b, b * sizeof(float));
    }
    for (int ear = 0; ear < kEars; ++ear) {
        std::fill(sum_.begin(), sum_.end(), 0.0f);
        for (int32_t s = 0; s < speakerCount_; ++s) {
            for (int32_t p = 0; p < partitions_; ++p) {
                const int32_t slot = (newest_ - p + partitions_) % partitions_;
                const float* x = &spectra_[(static_cast<size_t>(s) * partitions_ + slot) * binFloats];
                const float* h = &filters_[((static_cast<size_t>(s) * kEars + ear) * partitions_ + p) * binFloats];
                float* y = sum_.data();
                for (size_t k = 0; k < binFloats; k += 2) {
                    y[k] += x[k] * h[k] - x[k + 1] * h[k + 1];
                    y[k + 1] += x[k] * h[k + 1] + x[k + 1] * h[k];
                }
            }
        }
        kiss_fftri(fft_->inverse, asComplex(sum_.data()), time_.data());
        // Overlap-save: the second half is the block's linear convolution.
        std::memcpy(&out_[static_cast<size_t>(ear) * b], &time_[b], b * sizeof(float));
    }
}

}  // namespace corv
