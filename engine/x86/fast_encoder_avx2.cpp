// The AVX2 FIR kernel and stages: four frames per register, in double, many
// registers of frames side by side so that enough independent tap sums are in
// flight to hide the latency of one tap (multiply-add, then the rounding to
// float): thirteen on x86-64, with or without an all-pass job riding along;
// five on i686.
//
// Rounding to float inside the register: with sigma = 2^29 + 1, g = sigma * d,
// hi = g + (d - g) is d rounded to 24 significant bits, to nearest, ties to
// even, the classic splitting of a double into two halves. That is float(d)
// whenever d lies in the normal float range or is a float already; the caller
// keeps history and taps in ranges where every tap sum is one or the other
// (fast_encoder.h).
//
// The multiply-add is fused: the product of two float32 values is exact in
// double, so fma(slot, h, sum) rounds once, just as slot * h + sum does.
#include "engine/fast_encoder.h"
#include "engine/x86/target.h"

#if defined(__AVX2__) && defined(__FMA__)
#include <immintrin.h>

#include "engine/lanes.h"
#include "engine/sample_io.h"

namespace corv::fir {

namespace {

inline __m256d roundToFloat(__m256d d, __m256d sigma) {
    const __m256d g = _mm256_mul_pd(d, sigma);
    return _mm256_add_pd(g, _mm256_sub_pd(d, g));
}

// The all-pass job riding along: the three bands side by side in one register
// (few registers are left beside the kernel's sums), its states as doubles
// holding float values. a * v is a product of two floats, exact in double, so
// u + a * v is one fused multiply-add.
struct AllPassRide {
    AllPassJob* job;
    int32_t next = 0, end = 0;
    __m256d state = _mm256_setzero_pd();
    alignas(32) double coef[4] = {0, 0, 0, 0};  // an operand from memory: no register to spare
#if defined(CORV_X86_64)
    // The x86-64 chunks leave each frame's three outputs here and form P after
    // the kernel, out of the chain's way; frames past the room are left to the caller.
    static constexpr int32_t kRoom = 128;
    int32_t first = 0;
    alignas(32) double outputs[4 * kRoom];
#endif
    explicit AllPassRide(AllPassJob* j) : job(j) {
        if (!j) return;
        next = j->done;
        end = j->count;
#if defined(CORV_X86_64)
        first = next;
        if (end > kRoom) end = kRoom;
#endif
        state = _mm256_setr_pd(j->state[0], j->state[1], j->state[2], 0.0);
        for (int32_t b = 0; b < 3; ++b) coef[b] = j->coef[b];
    }
    void step() {
        const int32_t i = next++;
        __m256d u = _mm256_setr_pd(job->u[0][i], job->u[1][i], job->u[2][i], 0.0);
        const __m256d& a = *reinterpret_cast<const __m256d*>(coef);
        __m256d au;
        asm("vmulpd %1, %2, %0" : "=x"(au) : "m"(a), "x"(u));
        const __m256d v = _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_sub_pd(state, au)));
        asm("vfmadd231pd %2, %1, %0" : "+x"(u) : "x"(v), "m"(a));
        state = _mm256_cvtps_pd(_mm256_cvtpd_ps(u));
        // P = ((vHigh + vMid) + vLow) * 0.707, the three outputs added in this order.
        const __m128d lowMid = _mm256_castpd256_pd128(v), high = _mm256_extractf128_pd(v, 1);
        const __m128d sum = _mm_add_sd(_mm_add_sd(high, _mm_unpackhi_pd(lowMid, lowMid)), lowMid);
        job->scaled[i] = _mm_cvtss_f32(_mm_cvtsd_ss(_mm_setzero_ps(), _mm_mul_sd(sum, _mm_set_sd(double(kMatrixScale)))));
    }
    ~AllPassRide() {
        if (!job) return;
#if defined(CORV_X86_64)
        // P = ((vHigh + vMid) + vLow) * 0.707, the three outputs added in this order.
        for (int32_t i = first; i < next; ++i)
            job->scaled[i] =
                float((outputs[4 * i + 2] + outputs[4 * i + 1] + outputs[4 * i]) * double(kMatrixScale));
#endif
        alignas(32) double s[4];
        _mm256_store_pd(s, state);
        job->done = next;
        job->state[0] = float(s[0]);
        job->state[1] = float(s[1]);
        job->state[2] = float(s[2]);
    }
};

#if defined(CORV_X86_64)

// Sixteen vector registers: thirteen sums, the tap, one temporary and the
// all-pass state of the low and mid bands (the high band's goes through the
// stack). Sigma comes from memory, as an operand of the multiply, and the ride
// borrows the tap and the temporary, dead between two taps: with thirteen sums
// in flight a chunk is bound by the multiply and add ports rather than by the
// 13-cycle chain of one tap, and a run needs a quarter fewer chunks than with
// ten sums.
alignas(32) constexpr double kSigma[4] = {536870913.0, 536870913.0, 536870913.0, 536870913.0};

inline __m256d roundToFloatMem(__m256d d) {
    __m256d g;
    asm("vmulpd %1, %2, %0" : "=x"(g) : "m"(*reinterpret_cast<const __m256d*>(kSigma)), "x"(d));
    return _mm256_add_pd(g, _mm256_sub_pd(d, g));
}

// The ride's moving parts in the chunk's own locals, so that the state stays
// in a register from one frame to the next instead of going through memory.
struct RideLocal {
    AllPassJob* job;
    const double *u0, *u1, *u2;
    double* outputs;
    const double* coef;
    int32_t next, end;
    __m128d lowMid, high;
    explicit RideLocal(const AllPassRide& r)
        : job(r.job), u0(r.job ? r.job->u[0] : nullptr), u1(r.job ? r.job->u[1] : nullptr),
          u2(r.job ? r.job->u[2] : nullptr), outputs(const_cast<double*>(r.outputs)), coef(r.coef), next(r.next),
          end(r.end), lowMid(_mm256_castpd256_pd128(r.state)), high(_mm256_extractf128_pd(r.state, 1)) {}
    void back(AllPassRide& r) const {
        r.next = next;
        r.state = _mm256_insertf128_pd(_mm256_castpd128_pd256(lowMid), high, 1);
    }
    // Two bands in one register and the third alone: a float rounding of two
    // doubles takes half the time of one of four.
    void step() {
        const int32_t i = next++;
        __m128d u = _mm_loadh_pd(_mm_load_sd(u0 + i), u1 + i);
        const __m128d& a = *reinterpret_cast<const __m128d*>(coef);
        __m128d au;
        asm("vmulpd %1, %2, %0" : "=x"(au) : "m"(a), "x"(u));
        __m128d v = _mm_cvtps_pd(_mm_cvtpd_ps(_mm_sub_pd(lowMid, au)));
        _mm_store_pd(outputs + 4 * i, v);
        asm("vfmadd231pd %2, %1, %0" : "+x"(u) : "x"(v), "m"(a));
        lowMid = _mm_cvtps_pd(_mm_cvtpd_ps(u));
        u = _mm_load_sd(u2 + i);
        asm("vmulsd %1, %2, %0" : "=x"(au) : "m"(coef[2]), "x"(u));
        v = _mm_cvtps_pd(_mm_cvtpd_ps(_mm_sub_sd(high, au)));
        _mm_store_sd(outputs + 4 * i + 2, v);
        asm("vfmadd231sd %2, %1, %0" : "+x"(u) : "x"(v), "m"(coef[2]));
        high = _mm_cvtps_pd(_mm_cvtpd_ps(u));
    }
};

#define CORV_R1(M) M(0)
#define CORV_R2(M) CORV_R1(M) M(1)
#define CORV_R3(M) CORV_R2(M) M(2)
#define CORV_R4(M) CORV_R3(M) M(3)
#define CORV_R5(M) CORV_R4(M) M(4)
#define CORV_R6(M) CORV_R5(M) M(5)
#define CORV_R7(M) CORV_R6(M) M(6)
#define CORV_R8(M) CORV_R7(M) M(7)
#define CORV_R9(M) CORV_R8(M) M(8)
#define CORV_R10(M) CORV_R9(M) M(9)
#define CORV_R11(M) CORV_R10(M) M(10)
#define CORV_R12(M) CORV_R11(M) M(11)
#define CORV_R13(M) CORV_R12(M) M(12)
#define CORV_DECL(g) __m256d a##g;
#define CORV_FIRST(g) a##g = roundToFloatMem(_mm256_mul_pd(_mm256_loadu_pd(newest + 4 * (g)), t));
#define CORV_TAP(g) a##g = roundToFloatMem(_mm256_fmadd_pd(_mm256_loadu_pd(p + 4 * (g)), t, a##g));
#define CORV_STORE(g) _mm256_storeu_pd(o + 4 * (g), a##g);

// One chunk of 4 * G frames starting at hist/out; the accumulators are named
// registers (an array of vectors would live in memory). The ride takes a frame
// every other tap, or every tap when asked to hurry.
#define CORV_CHUNK(G)                                                                             \
    inline void chunk##G(const double* hist, const double* taps, int32_t older, double* o, AllPassRide& shared, \
                         int32_t rideMask) {                                                    \
        RideLocal ride(shared);                                                                  \
        CORV_R##G(CORV_DECL)                                                                     \
        const double* newest = hist + older;                                                     \
        __m256d t = _mm256_broadcast_sd(taps);                                                   \
        CORV_R##G(CORV_FIRST)                                                                    \
        const double* p = hist;                                                                  \
        for (int32_t k = 1; k <= older; ++k, ++p) {                                              \
            t = _mm256_broadcast_sd(taps + k);                                                   \
            CORV_R##G(CORV_TAP)                                                                  \
            if (!(k & rideMask) && ride.next < ride.end) ride.step();                            \
        }                                                                                        \
        CORV_R##G(CORV_STORE)                                                                    \
        ride.back(shared);                                                                       \
    }
CORV_CHUNK(1)
CORV_CHUNK(2)
CORV_CHUNK(3)
CORV_CHUNK(4)
CORV_CHUNK(5)
CORV_CHUNK(6)
CORV_CHUNK(7)
CORV_CHUNK(8)
CORV_CHUNK(9)
CORV_CHUNK(10)
CORV_CHUNK(11)
CORV_CHUNK(12)
CORV_CHUNK(13)
constexpr int32_t kWideFrames = 52;

using Chunk = void (*)(const double*, const double*, int32_t, double*, AllPassRide&, int32_t);
// The chunk for the last frames of a call: just wide enough for them, as a
// chunk's time is about that of its 31 dependent taps, whatever its width.
constexpr Chunk kTailChunks[13] = {chunk1, chunk2, chunk3, chunk4, chunk5, chunk6, chunk7,
                                   chunk8, chunk9, chunk10, chunk11, chunk12, chunk13};

#undef CORV_CHUNK
#undef CORV_STORE
#undef CORV_TAP
#undef CORV_FIRST
#undef CORV_DECL

}  // namespace

void quickAvx2(const double* hist, const double* taps, int32_t older, double* out, int32_t count, AllPassJob* job) {
    AllPassRide ride(job);
    // Every other tap while the frames of the job fit that pace, else every tap.
    const int32_t chunks = (count + kWideFrames - 1) / kWideFrames;
    const int32_t rideMask = job && (job->count - job->done) * 2 > chunks * older ? 0 : 1;
    int32_t j = 0;
    for (; j + kWideFrames <= count; j += kWideFrames) chunk13(hist + j, taps, older, out + j, ride, rideMask);
    if (j < count) kTailChunks[(count - j + 3) / 4 - 1](hist + j, taps, older, out + j, ride, rideMask);
}

#else

#define CORV_REP4(M) M(0) M(1) M(2) M(3)
#define CORV_REP5(M) CORV_REP4(M) M(4)
#define CORV_REP8(M) CORV_REP4(M) M(4) M(5) M(6) M(7)
#define CORV_DECL(g) __m256d a##g;
#define CORV_FIRST(g) a##g = roundToFloat(_mm256_mul_pd(_mm256_loadu_pd(newest + 4 * (g)), t), sigma);
#define CORV_TAP(g) a##g = roundToFloat(_mm256_fmadd_pd(_mm256_loadu_pd(p + 4 * (g)), t, a##g), sigma);
#define CORV_STORE(g) _mm256_storeu_pd(o + 4 * (g), a##g);

// One chunk of 4 * G frames starting at hist/out; the accumulators are named
// registers (an array of vectors would live in memory).
#define CORV_CHUNK(NAME, REP)                                                             \
    inline void NAME(const double* hist, const double* taps, int32_t older, double* o, AllPassRide& ride) { \
        const __m256d sigma = _mm256_set1_pd(536870913.0);                              \
        REP(CORV_DECL)                                                                   \
        const double* newest = hist + older;                                             \
        __m256d t = _mm256_broadcast_sd(taps);                                           \
        REP(CORV_FIRST)                                                                  \
        const double* p = hist;                                                          \
        for (int32_t k = 1; k <= older; ++k, ++p) {                                      \
            t = _mm256_broadcast_sd(taps + k);                                           \
            REP(CORV_TAP)                                                                \
            if ((k & 1) && ride.next < ride.end) ride.step();                             \
        }                                                                                \
        REP(CORV_STORE)                                                                  \
    }

// Eight vector registers on i686: five sums, the tap and two temporaries (sigma
// stays in memory); an all-pass job rides along in the same chunks.
CORV_CHUNK(chunkWide, CORV_REP5)
constexpr int32_t kWideFrames = 20;
CORV_CHUNK(chunkMiddle, CORV_REP8)
constexpr int32_t kMiddleFrames = 32;
CORV_CHUNK(chunkNarrow, CORV_REP4)
constexpr int32_t kNarrowFrames = 16;

#undef CORV_CHUNK
#undef CORV_STORE
#undef CORV_TAP
#undef CORV_FIRST
#undef CORV_DECL
#undef CORV_REP8
#undef CORV_REP5
#undef CORV_REP4

}  // namespace

void quickAvx2(const double* hist, const double* taps, int32_t older, double* out, int32_t count, AllPassJob* job) {
    AllPassRide ride(job);
    int32_t j = 0;
    for (; j + kWideFrames <= count; j += kWideFrames) chunkWide(hist + j, taps, older, out + j, ride);
    // The rest in fewer, narrower chunks: a chunk costs about the same time
    // whatever its width, as long as the tap sums' latency bounds it.
    if (count - j > kNarrowFrames) {
        chunkMiddle(hist + j, taps, older, out + j, ride);
        j += kMiddleFrames;
    }
    for (; j < count; j += kNarrowFrames) chunkNarrow(hist + j, taps, older, out + j, ride);
}

#endif

}  // namespace corv::fir

namespace corv {

// ---- The stages around the filters, four frames per register ----

namespace {

// Truncation toward zero into lo..hi with NaN to 0, as the sample conversion:
// clamp (a NaN passes max and min as it is), zero the NaNs, truncate.
// The lanes whose truncation falls outside lo..hi, counted as writeOutputFrame
// counts a clip; out of line, as the render reaches it only near full scale.
[[gnu::noinline, gnu::cold]] void countClipped(__m256d v, __m256d lo, __m256d hi, uint64_t& clipped) {
    const __m256d one = _mm256_set1_pd(1.0);
    const int beyond = _mm256_movemask_pd(_mm256_or_pd(_mm256_cmp_pd(v, _mm256_add_pd(hi, one), _CMP_GE_OQ),
                                                       _mm256_cmp_pd(v, _mm256_sub_pd(lo, one), _CMP_LE_OQ)));
    clipped += uint64_t(__builtin_popcount(unsigned(beyond)));
}

inline __m128i toSamples(__m256d v, __m256d lo, __m256d hi, uint64_t& clipped) {
    const __m256d clamped = _mm256_min_pd(hi, _mm256_max_pd(lo, v));
    // Only a lane the clamp changed (or a NaN) can have clipped.
    if (_mm256_movemask_pd(_mm256_cmp_pd(clamped, v, _CMP_NEQ_UQ))) countClipped(v, lo, hi, clipped);
    return _mm256_cvttpd_epi32(_mm256_and_pd(clamped, _mm256_cmp_pd(v, v, _CMP_ORD_Q)));
}

// Lanes whose value is neither 0 nor of a magnitude in the quick kernels'
// range, as the 2-lane kernel finds them.
inline __m128 unfit(__m128 v) { return __m128(lanes::unfit(lanes::F4(v))); }

}  // namespace

namespace stage {

namespace {

// The delay-line inputs of count frames whose input signals load(j, available)
// gives four at a time.
template <class Load>
inline bool fullInputsOf(Load load, const PanGains* g, int32_t count, const double* levelGains, double* surround,
                         double* frontLeft, double* frontRight) {
    const __m256d gainL = _mm256_set1_pd(levelGains[0]), gainC = _mm256_set1_pd(levelGains[1]);
    const __m256d gainR = _mm256_set1_pd(levelGains[2]), gainS = _mm256_set1_pd(levelGains[3]);
    const __m256d matrix = _mm256_set1_pd(double(kMatrixScale));
    __m128 bad = _mm_setzero_ps();
    for (int32_t j = 0; j < count; j += 4) {
        const __m256d in = _mm256_cvtps_pd(load(j, count - j < 4 ? count - j : 4));
        // Four frames' gains, turned into one register per channel.
        __m128 left = _mm_loadu_ps(&g[j].left), center = _mm_loadu_ps(&g[j + 1].left);
        __m128 right = _mm_loadu_ps(&g[j + 2].left), back = _mm_loadu_ps(&g[j + 3].left);
        _MM_TRANSPOSE4_PS(left, center, right, back);
        const __m128 L = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_mul_pd(in, gainL), _mm256_cvtps_pd(left)));
        const __m128 C = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_mul_pd(in, gainC), _mm256_cvtps_pd(center)));
        const __m128 R = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_mul_pd(in, gainR), _mm256_cvtps_pd(right)));
        const __m128 S = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_mul_pd(in, gainS), _mm256_cvtps_pd(back)));
        const __m256d centre = _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtps_pd(C), matrix)));
        const __m128 fl = _mm256_cvtpd_ps(_mm256_add_pd(centre, _mm256_cvtps_pd(L)));
        const __m128 fr = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_cvtps_pd(R), centre));
        _mm256_storeu_pd(surround + j, _mm256_cvtps_pd(S));
        _mm256_storeu_pd(frontLeft + j, _mm256_cvtps_pd(fl));
        _mm256_storeu_pd(frontRight + j, _mm256_cvtps_pd(fr));
        bad = _mm_or_ps(bad, _mm_or_ps(unfit(S), _mm_or_ps(unfit(fl), unfit(fr))));
    }
    return _mm_movemask_ps(bad) == 0;
}

}  // namespace

bool fullInputsAvx2(const uint8_t* frames, bool sixteenBit, int16_t inputChannel, const PanGains* g, int32_t count,
                    const double* levelGains, double* surround, double* frontLeft, double* frontRight) {
    const int32_t frameSize = sixteenBit ? 4 : 2;
    return fullInputsOf(
        [&](int32_t j, int32_t available) {
            return __m128(lanes::inputSignals(frames + j * frameSize, available, sixteenBit, inputChannel));
        },
        g, count, levelGains, surround, frontLeft, frontRight);
}

bool signalInputsAvx2(const float* x, const PanGains* g, int32_t count, const double* levelGains, double* surround,
                      double* frontLeft, double* frontRight) {
    return fullInputsOf([&](int32_t j, int32_t available) { return __m128(lanes::loadSignals(x + j, available)); },
                        g, count, levelGains, surround, frontLeft, frontRight);
}

void signalOutputsAvx2(const double* fL, const double* fR, const float* P, int32_t count, double gainLt,
                       double gainRt, float* lt, float* rt) {
    const __m256d gl = _mm256_set1_pd(gainLt), gr = _mm256_set1_pd(gainRt);
    int32_t j = 0;
    for (; j + 4 <= count; j += 4) {
        const __m256d p = _mm256_cvtps_pd(_mm_loadu_ps(P + j));
        _mm_storeu_ps(lt + j, _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_sub_pd(_mm256_loadu_pd(fL + j), p), gl)));
        _mm_storeu_ps(rt + j, _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_add_pd(p, _mm256_loadu_pd(fR + j)), gr)));
    }
    signalOutputsPortable(fL + j, fR + j, P + j, count - j, gainLt, gainRt, lt + j, rt + j);
}

void fullOutputsAvx2(const double* fL, const double* fR, const float* P, int32_t count, double gainLt, double gainRt,
                     bool sixteenBit, uint8_t* frames, uint64_t& clipped) {
    const __m256d lt = _mm256_set1_pd(gainLt), rt = _mm256_set1_pd(gainRt);
    const __m256d scale = _mm256_set1_pd(sixteenBit ? kOutput16Bit.fullScale : kOutput8Bit.fullScale);
    const __m256d lo = _mm256_set1_pd(double(sixteenBit ? kOutput16Bit.lo : kOutput8Bit.lo));
    const __m256d hi = _mm256_set1_pd(double(sixteenBit ? kOutput16Bit.hi : kOutput8Bit.hi));
    int32_t j = 0;
    for (; j + 4 <= count; j += 4) {
        const __m256d p = _mm256_cvtps_pd(_mm_loadu_ps(P + j));
        const __m256d l = _mm256_mul_pd(_mm256_mul_pd(_mm256_sub_pd(_mm256_loadu_pd(fL + j), p), lt), scale);
        const __m256d r = _mm256_mul_pd(_mm256_mul_pd(_mm256_add_pd(p, _mm256_loadu_pd(fR + j)), rt), scale);
        const __m128i ls = toSamples(l, lo, hi, clipped), rs = toSamples(r, lo, hi, clipped);
        __m128i first = _mm_unpacklo_epi32(ls, rs), second = _mm_unpackhi_epi32(ls, rs);  // left, right, ...
        if (sixteenBit) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(frames + 4 * j), _mm_packs_epi32(first, second));
        } else {
            const __m128i offset = _mm_set1_epi32(128);
            const __m128i words = _mm_packs_epi32(_mm_add_epi32(first, offset), _mm_add_epi32(second, offset));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(frames + 2 * j), _mm_packus_epi16(words, words));
        }
    }
    fullOutputsPortable(fL + j, fR + j, P + j, count - j, gainLt, gainRt, sixteenBit, frames + j * (sixteenBit ? 4 : 2),
                        clipped);
}

}  // namespace stage

}  // namespace corv

#endif
