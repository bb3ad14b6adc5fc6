#include "music/MultiBandEnvelope.h"

#include <algorithm>
#include <cstddef>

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

    BiquadFilter highPass = m_highPass;
    BiquadFilter wideBandSmooth = m_wideBandSmooth;
    BiquadFilter highPassSmooth = m_highPassSmooth;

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
            const float s = sampleAt(i);
            const float h = highPass.Process(s);
            const float hp = highPassSmooth.Process(static_cast<float>(double(h) * double(h)));
            const float wb = wideBandSmooth.Process(static_cast<float>(double(s) * double(s)));
            sideWork(i);
            if (untilSelected == 0) {
                m_wideBandEnv.push_back(wb);
                m_highPassEnv.push_back(hp);
                untilSelected = period;
            }
            --untilSelected;
        }
        m_sampleCount =
            static_cast<int32_t>(static_cast<uint32_t>(count) + static_cast<uint32_t>(length));
    }

    m_highPass = highPass;
    m_wideBandSmooth = wideBandSmooth;
    m_highPassSmooth = highPassSmooth;
}
