// The envelope front end: two power envelopes of the mono signal at about 100 values per
// second, one of the whole signal (wide band) and one of the signal above 8000 Hz (high
// pass). Each is the square of the signal smoothed by a low-pass section at the raw rate and
// decimated: every m_dsFactor-th output of the stream is kept.
#pragma once

#include <cstddef>
#include <cstdint>

#include "music/BiquadFilter.h"
#include "music/Series.h"

class MultiBandEnvelope {
  public:
    MultiBandEnvelope();
    virtual ~MultiBandEnvelope();

    // Designs the three sections for the raw rate and the downsampling factor and zeroes
    // their state; the series and the sample count go on from where they were. At rates of
    // 16000 Hz and below (8000 Hz not under half the rate) the high-pass section is left
    // cleared, so that the high-pass envelope is all zeros.
    void Init(const int32_t& rawFS, const int32_t& dsFactor);

    // Feeds one packet of samples in [-1, 1). The result does not depend on how the stream is
    // cut into packets.
    void ProcessPacket(const FloatSeries& x);

    // ProcessPacket of the 16-bit packet scaled by 2^-15, in the same pass returning the sum,
    // in index order and in double, of (sample - mean)^2: the numerator of the packet's
    // variance, whose serial additions then run beside the sections instead of after them.
    double ProcessPacketWithDeviationSum(const SamplePacket& samples, double mean);

    const FloatSeries& wideBandEnv() const { return m_wideBandEnv; }
    const FloatSeries& highPassEnv() const { return m_highPassEnv; }
    int32_t rawFS() const { return m_rawFS; }
    int32_t dsFactor() const { return m_dsFactor; }
    int32_t sampleCount() const { return m_sampleCount; }
    const BiquadFilter& highPass() const { return m_highPass; }
    const BiquadFilter& wideBandSmooth() const { return m_wideBandSmooth; }
    const BiquadFilter& highPassSmooth() const { return m_highPassSmooth; }

  private:
    // The per-sample loop: sampleAt(i) gives sample i in [-1, 1); sideWork(i) runs beside.
    template <class SampleAt, class SideWork>
    void Feed(size_t n, SampleAt sampleAt, SideWork& sideWork);

    int32_t m_rawFS = 0;
    int32_t m_dsFactor = -1;
    int32_t m_sampleCount = 0;
    FloatSeries m_wideBandEnv;
    FloatSeries m_highPassEnv;
    BiquadFilter m_highPass;
    BiquadFilter m_wideBandSmooth;
    BiquadFilter m_highPassSmooth;
};
