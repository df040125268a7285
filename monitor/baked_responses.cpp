/*
 * Rebuilds a filter set from the table row whose rate matches exactly, unpacking a length and that
 * many float bit patterns per ear and checking each length against the row's word count.
 */
#include "monitor/baked_responses.h"

#include <algorithm>
#include <cstring>

namespace corv {

SofaFilters bakedFilters(const BakedResponses* table, int32_t count, int32_t rateHz, size_t speakers) {
    SofaFilters set;
    set.rateHz = rateHz;
    set.error = SofaError::unusable;
    for (int32_t i = 0; i < count; ++i) {
        if (table[i].rateHz != rateHz) continue;
        const uint32_t* w = table[i].words;
        const auto total = static_cast<size_t>(table[i].wordCount);
        size_t at = 0;
        for (size_t s = 0; s < speakers; ++s) {
            EarFilters ears;
            for (std::vector<float>* ear : {&ears.left, &ears.right}) {
                // Since at < total here, the subtraction cannot wrap: with 6 words and at 3, a
                // length above 2 is refused.
                if (at >= total || w[at] > total - at - 1) return SofaFilters{SofaError::unusable, 0, {}, 0, double(rateHz)};
                const size_t n = w[at++];
                ear->resize(n);
                std::memcpy(ear->data(), w + at, n * sizeof(float));
                at += n;
                set.filterFrames = std::max(set.filterFrames, static_cast<int32_t>(n));
            }
            set.speakers.push_back(std::move(ears));
        }
        // Leftover words mean the row holds more than was asked for, so the partly built set is
        // emptied below and stays unusable.
        if (at != total) break;
        set.error = SofaError::none;
        return set;
    }
    set.speakers.clear();
    set.filterFrames = 0;
    return set;
}

}  // namespace corv
