#include "music/TavloBeatExtract.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "diagnostics/PathExists.h"
#include "diagnostics/TavloAssert.h"
#include "music/DescriptorWavPaths.h"
#include "music/TruncateToInt32.h"

TavloBeatExtract::TavloBeatExtract() = default;

TavloBeatExtract::~TavloBeatExtract() = default;

void TavloBeatExtract::Init(const float& rawFS) {
    TAVLOASSERT(rawFS > 1000);
    m_rawFS = rawFS;
    m_dsFactor = TruncateToInt32(double(rawFS) / 100.0 + 0.5);
    TAVLOASSERT(m_dsFactor > 1);
    m_envFS = static_cast<float>(double(m_rawFS) / double(m_dsFactor));
    const int32_t rawRate = TruncateToInt32(m_rawFS);
    m_envelope.Init(rawRate, m_dsFactor);
    m_sampleMax = -32768;
    m_sampleMin = 32767;
    m_monoAudio.clear();
}

void TavloBeatExtract::ProcessPacket(const SamplePacket& sourceVec) {
    TAVLOASSERT(m_rawFS > 0);
    TAVLOASSERT(m_envFS > 0);
    TAVLOASSERT(m_dsFactor > 0);
    TAVLOASSERT(sourceVec.size() > 0);
    if (sourceVec.empty()) return;

    // The envelope's loop also forms the variance's sum of squared deviations from the mean:
    // its additions, in index order, would otherwise be a serial pass of their own.
    const double mean = UpdatePacketStats(sourceVec);
    const double deviationSum = m_envelope.ProcessPacketWithDeviationSum(sourceVec, mean);
    m_packetVar.push_back(deviationSum / double(sourceVec.size()));

    if (PathExists(kDescriptorWavDirectory)) {
        // 2^-15 times a 16-bit sample is exact in single precision.
        const size_t before = m_monoAudio.size();
        m_monoAudio.resize(before + sourceVec.size());
        float* out = m_monoAudio.data() + before;
        for (const int16_t v : sourceVec) *out++ = static_cast<float>(v) * (1.0f / 32768.0f);
    }
}

double TavloBeatExtract::UpdatePacketStats(const SamplePacket& sourceVec) {
    const size_t n = sourceVec.size();
    const int16_t* s = sourceVec.data();

    // The extremes and the sum in one pass. Every partial sum of 16-bit samples is an
    // integer of at most 2^15 * n in magnitude, exact in a double for any packet that fits
    // in memory (n below 2^38), so the 64-bit integer sum equals the double sum taken in
    // index order, and the loop vectorises.
    int16_t lo = s[0];
    int16_t hi = s[0];
    int64_t isum = 0;
    for (size_t i = 0; i < n; ++i) {
        const int16_t v = s[i];
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        isum += v;
    }
    const double sum = double(isum);
    if (lo < m_sampleMin) m_sampleMin = lo;
    if (hi > m_sampleMax) m_sampleMax = hi;

    const double mean = sum / double(n);
    m_packetMean.push_back(mean);
    return mean;
}
