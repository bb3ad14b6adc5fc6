#include "music/MultiBandEnvelope.h"

#include <algorithm>
#include <cstddef>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "diagnostics/TavloAssert.h"

MultiBandEnvelope::MultiBandEnvelope() {
    m_highPass.Clear();
    m_wideBandSmooth.Clear();
    m_highPassSmooth.Clear();
}

MultiBandEnvelope::~MultiBandEnvelope() = default;

void MultiBandEnvelope::Init(const int32_t& rawFS, const int32_t& dsFactor) {
    TAVLOASSERT(rawFS > 1000 && rawFS < 100000);
    TAVLOASSERT(dsFactor > 1);
    m_rawFS = rawFS;
    m_dsFactor = dsFactor;

    const float fs = static_cast<float>(rawFS);
    const float fcHighPass = 8000.0f;
    // The bilinear design of a cut-off at or above half the rate is unstable (tan(w) <= 0
    // or infinite): below 16001 Hz there is no band above 8000 Hz, so the section stays
    // cleared and outputs 0.
    if (double(fcHighPass) < double(fs) * 0.5) {
        m_highPass.DesignHighPass(fs, fcHighPass);
    } else {
        m_highPass.Clear();
    }

    const float fcSmooth = static_cast<float>((double(fs) * 0.5) / double(dsFactor));
    m_wideBandSmooth.DesignLowPass(fs, fcSmooth);
    m_highPassSmooth.DesignLowPass(fs, fcSmooth);
}

namespace {

// What the packet loop does beside the sections for each sample: nothing, for a float packet.
struct NoSideWork {
    void operator()(size_t) {}
};

// For a 16-bit packet: the sum of squared deviations from the packet mean, in index order and
// in double. Its chain of additions is short next to the sections' recurrences, so inside
// the same loop it costs no time of its own.
struct DeviationSum {
    const int16_t* samples;
    double mean;
    double sum = 0.0;
    void operator()(size_t i) {
        const double d = double(samples[i]) - mean;
        sum += d * d;
    }
};

// Two sections' values side by side, one section per lane: the high pass in the low lane,
// the wide-band smoothing in the high lane. Both take their input from the sample alone, so
// one instruction serves the two recurrences, each lane with exactly the operations of
// BiquadFilter::Process. Lane values that stand for a stored float hold it widened.
#if defined(__SSE2__) || defined(_M_X64)
struct Pair {
    __m128d v;
    static Pair Of(double low, double high) { return {_mm_set_pd(high, low)}; }
    double Low() const { return _mm_cvtsd_f64(v); }
    double High() const { return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); }
    friend Pair operator+(Pair a, Pair b) { return {_mm_add_pd(a.v, b.v)}; }
    friend Pair operator-(Pair a, Pair b) { return {_mm_sub_pd(a.v, b.v)}; }
    friend Pair operator*(Pair a, Pair b) { return {_mm_mul_pd(a.v, b.v)}; }
    // Each lane rounded to float and widened back.
    Pair ToFloat() const { return {_mm_cvtps_pd(_mm_cvtpd_ps(v))}; }
};
#else
struct Pair {
    double low, high;
    static Pair Of(double l, double h) { return {l, h}; }
    double Low() const { return low; }
    double High() const { return high; }
    friend Pair operator+(Pair a, Pair b) { return {a.low + b.low, a.high + b.high}; }
    friend Pair operator-(Pair a, Pair b) { return {a.low - b.low, a.high - b.high}; }
    friend Pair operator*(Pair a, Pair b) { return {a.low * b.low, a.high * b.high}; }
    Pair ToFloat() const {
        return {double(static_cast<float>(low)), double(static_cast<float>(high))};
    }
};
#endif

double ToFloat(double v) { return double(static_cast<float>(v)); }

}  // namespace

void MultiBandEnvelope::ProcessPacket(const FloatSeries& x) {
    const float* samples = x.data();
    NoSideWork none;
    Feed(
        x.size(), [samples](size_t i) { return samples[i]; }, none);
}

double MultiBandEnvelope::ProcessPacketWithDeviationSum(const SamplePacket& samples, double mean) {
    const int16_t* raw = samples.data();
    DeviationSum deviations{raw, mean};
    // 2^-15 times a 16-bit sample is exact in single precision.
    Feed(
        samples.size(), [raw](size_t i) { return static_cast<float>(raw[i]) * (1.0f / 32768.0f); },
        deviations);
    return deviations.sum;
}

template <class SampleAt, class SideWork>
void MultiBandEnvelope::Feed(size_t n, SampleAt sampleAt, SideWork& sideWork) {
    TAVLOASSERT(m_dsFactor > 0);
    // A sample is selected when its stream index is a multiple of m_dsFactor (signed
    // remainder, so a negative factor selects as its magnitude does and -1 selects every
    // sample). A factor of 0 selects nothing meaningful: the packet is skipped.
    if (m_dsFactor == 0) return;
    if (n == 0) return;

    const int64_t period = m_dsFactor > 0 ? int64_t(m_dsFactor) : -int64_t(m_dsFactor);

    // Make room for every value this packet selects, so that no append in the loop
    // reallocates (the growth stays geometric).
    const size_t selected = static_cast<size_t>((int64_t(n) + period - 1) / period) + 1;
    const size_t needed = m_wideBandEnv.size() + selected;
    if (m_wideBandEnv.capacity() < needed) {
        m_wideBandEnv.reserve(std::max(needed, 2 * m_wideBandEnv.capacity()));
    }
    if (m_highPassEnv.capacity() < needed) {
        m_highPassEnv.reserve(std::max(needed, 2 * m_highPassEnv.capacity()));
    }

    // The high pass and the wide-band smoothing in the lanes of a pair; the high pass's
    // smoothing, fed by the high pass's output, on its own.
    const BiquadFilter& hp = m_highPass;
    const BiquadFilter& wb = m_wideBandSmooth;
    const Pair a1 = Pair::Of(hp.m_a1, wb.m_a1), a2 = Pair::Of(hp.m_a2, wb.m_a2);
    const Pair b0 = Pair::Of(hp.m_b0, wb.m_b0), b1 = Pair::Of(hp.m_b1, wb.m_b1);
    const Pair b2 = Pair::Of(hp.m_b2, wb.m_b2);
    Pair z1 = Pair::Of(hp.m_z1, wb.m_z1), z2 = Pair::Of(hp.m_z2, wb.m_z2);
    const BiquadFilter& hs = m_highPassSmooth;
    const double hsA1 = hs.m_a1, hsA2 = hs.m_a2, hsB0 = hs.m_b0, hsB1 = hs.m_b1, hsB2 = hs.m_b2;
    double hsZ1 = hs.m_z1, hsZ2 = hs.m_z2;

    size_t i = 0;
    while (i < n) {
        // The 32-bit sample count wraps after 2^31 samples; the selection phase is taken
        // anew at the wrap so that it follows the signed remainder exactly.
        const int64_t count = m_sampleCount;
        const int64_t toWrap = int64_t(INT32_MAX) - count + 1;
        const size_t length = static_cast<size_t>(std::min<int64_t>(int64_t(n - i), toWrap));
        const size_t end = i + length;
        const int64_t phase = count % period;  // same sign as count
        int64_t untilSelected = phase > 0 ? period - phase : -phase;

        for (; i < end; ++i) {
            // The high pass takes the sample, the wide-band smoothing its square in float.
            const double s = double(sampleAt(i));
            const Pair x = Pair::Of(s, ToFloat(s * s));
            const Pair y = (b0 * x + z1).ToFloat();
            z1 = ((z2 - a1 * y) + b1 * x).ToFloat();
            z2 = (b2 * x - a2 * y).ToFloat();
            // The high pass's output h, squared in float, into its smoothing.
            const double h = y.Low();
            const double h2 = ToFloat(h * h);
            const double hsY = ToFloat(hsB0 * h2 + hsZ1);
            hsZ1 = ToFloat((hsZ2 - hsA1 * hsY) + hsB1 * h2);
            hsZ2 = ToFloat(hsB2 * h2 - hsA2 * hsY);
            sideWork(i);
            if (untilSelected == 0) {
                m_wideBandEnv.push_back(static_cast<float>(y.High()));
                m_highPassEnv.push_back(static_cast<float>(hsY));
                untilSelected = period;
            }
            --untilSelected;
        }
        m_sampleCount =
            static_cast<int32_t>(static_cast<uint32_t>(count) + static_cast<uint32_t>(length));
    }

    // Every state value holds a float: narrowing it back is exact.
    m_highPass.m_z1 = static_cast<float>(z1.Low());
    m_highPass.m_z2 = static_cast<float>(z2.Low());
    m_wideBandSmooth.m_z1 = static_cast<float>(z1.High());
    m_wideBandSmooth.m_z2 = static_cast<float>(z2.High());
    m_highPassSmooth.m_z1 = static_cast<float>(hsZ1);
    m_highPassSmooth.m_z2 = static_cast<float>(hsZ2);
}
