// The music-analysis engine: takes the stream's mono 16-bit packets, keeps the two power
// envelopes and the per-packet statistics, and at end of stream derives the tempo, the cut
// and flash hints, the loudness curve and the statistics summaries.
#pragma once

#include <cstdint>
#include <optional>

#include "music/LoudnessScale.h"
#include "music/MultiBandEnvelope.h"
#include "music/Series.h"

class TavloBeatExtract {
  public:
    TavloBeatExtract();
    virtual ~TavloBeatExtract();

    // Configures the engine for a raw sample rate: downsampling factor (the rate in hundreds
    // of hertz, rounded half up), envelope rate and filters; resets the extremes and the mono
    // copy. Means, variances and envelopes go on from where they were.
    void Init(const float& rawFS);

    // Scales one packet to [-1, 1), feeds the envelope, updates the statistics and, while
    // "C:\TavloDebug\DescriptorWavs" exists, keeps the scaled samples for the dumps. An
    // empty packet is reported and changes nothing.
    void ProcessPacket(const SamplePacket& sourceVec);

    // The end-of-stream analysis; the six series must be empty on entry. Silent input (every
    // sample equal), and a stream without a packet since Init, give the fixed defaults.
    void AnalyseSong(float songDuration, float& tempo, FloatSeries& cutHintTime,
                     FloatSeries& cutHintValue, FloatSeries& flashHintTime,
                     FloatSeries& flashHintValue, FloatSeries& loudnessTime,
                     FloatSeries& loudnessValue, int16_t& sampleMin, int16_t& sampleMax,
                     double& meanPacketMean, double& meanPacketVar) const;

    // The loudness curve's normalisation for every later AnalyseSong, instead of the one the
    // diagnostic switch file selects.
    void ChooseLoudnessScale(LoudnessScale scale) { m_loudnessScale = scale; }

    // Renders one descriptor time series at the audio rate against the mono audio (impulses,
    // or held steps with holdValue) and writes the pair as a 16-bit stereo WAV file.
    static void WriteDescriptorWav(const wchar_t* const& name, const int32_t& sampleRate,
                                   const FloatSeries& monoAudio, const FloatSeries& descTime,
                                   const FloatSeries& descValue, const bool& holdValue);

    const MultiBandEnvelope& envelope() const { return m_envelope; }
    float rawFS() const { return m_rawFS; }
    int32_t dsFactor() const { return m_dsFactor; }
    float envFS() const { return m_envFS; }
    const DoubleSeries& packetMean() const { return m_packetMean; }
    const DoubleSeries& packetVar() const { return m_packetVar; }
    int16_t sampleMax() const { return m_sampleMax; }
    int16_t sampleMin() const { return m_sampleMin; }
    const FloatSeries& monoAudio() const { return m_monoAudio; }

  private:
    // Updates the extremes and appends the mean of a packet that is not empty; returns the
    // mean, from which the envelope's pass sums the squared deviations for the variance.
    double UpdatePacketStats(const SamplePacket& sourceVec);

    MultiBandEnvelope m_envelope;
    float m_rawFS = 0.0f;
    int32_t m_dsFactor = 0;
    float m_envFS = 0.0f;
    DoubleSeries m_packetMean;
    DoubleSeries m_packetVar;
    // Before the first Init as after it: no sample seen yet.
    int16_t m_sampleMax = -32768;
    int16_t m_sampleMin = 32767;
    FloatSeries m_monoAudio;
    // None: the switch file decides at each analysis.
    std::optional<LoudnessScale> m_loudnessScale;
};
