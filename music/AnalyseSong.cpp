/*
 * Turns what was gathered from the packets into the song's descriptors. The wide-band envelope
 * gives the cut hints and the loudness curve, its first difference the tempo, and the high-pass
 * envelope the flash hints. A stream without sound leaves early with flat defaults. The caller
 * passes the output series empty, since hints are appended to them.
 */
#include <cstddef>

#include "diagnostics/PathExists.h"
#include "diagnostics/TavloAssert.h"
#include "music/DescriptorWavPaths.h"
#include "music/EstimateTempo.h"
#include "music/ExtractHints.h"
#include "music/ExtractLoudness.h"
#include "music/TavloBeatExtract.h"
#include "music/TruncateToInt32.h"

namespace {

// The descriptors of a stream without sound: no tempo, no statistics, and each curve a
// flat line from the start to the end of the song.
void DeliverSilentDefaults(float songDuration, float& tempo, FloatSeries& cutHintTime,
                           FloatSeries& cutHintValue, FloatSeries& flashHintTime,
                           FloatSeries& flashHintValue, FloatSeries& loudnessTime,
                           FloatSeries& loudnessValue, double& meanPacketMean,
                           double& meanPacketVar) {
    tempo = 0.0f;
    meanPacketMean = 0.0;
    meanPacketVar = 0.0;
    loudnessTime.push_back(0.0f);
    loudnessValue.push_back(0.0f);
    loudnessTime.push_back(songDuration);
    loudnessValue.push_back(0.0f);
    // Strength 1 is also what the strongest hint of a song with sound gets, whereas the loudness
    // above stays at its lowest value.
    cutHintTime.push_back(0.0f);
    cutHintValue.push_back(1.0f);
    cutHintTime.push_back(songDuration);
    cutHintValue.push_back(1.0f);
    flashHintTime.push_back(0.0f);
    flashHintValue.push_back(1.0f);
    flashHintTime.push_back(songDuration);
    flashHintValue.push_back(1.0f);
}

}  // namespace

void TavloBeatExtract::AnalyseSong(float songDuration, float& tempo, FloatSeries& cutHintTime,
                                   FloatSeries& cutHintValue, FloatSeries& flashHintTime,
                                   FloatSeries& flashHintValue, FloatSeries& loudnessTime,
                                   FloatSeries& loudnessValue, int16_t& sampleMin,
                                   int16_t& sampleMax, double& meanPacketMean,
                                   double& meanPacketVar) const {
    // Reports equal extremes only; extremes still at their reset values pass this check and are
    // caught by the test below.
    TAVLOASSERT(m_sampleMin != m_sampleMax,
                "Audio file is silent!  m_sampleMin = %d, m_sampleMax = %d", int(m_sampleMin),
                int(m_sampleMax));
    // Equal extremes: every sample had the same value. Extremes still at their reset values
    // (minimum above maximum): no packet since Init, nothing to analyse.
    if (m_sampleMin >= m_sampleMax) {
        DeliverSilentDefaults(songDuration, tempo, cutHintTime, cutHintValue, flashHintTime,
                              flashHintValue, loudnessTime, loudnessValue, meanPacketMean,
                              meanPacketVar);
        // Handed out as they stand, so after no packet at all the caller receives a minimum above
        // the maximum.
        sampleMin = m_sampleMin;
        sampleMax = m_sampleMax;
        return;
    }

    FloatSeries wideBandEnv = m_envelope.wideBandEnv();
    FloatSeries highPassEnv = m_envelope.highPassEnv();
    TAVLOASSERT(wideBandEnv.size() == highPassEnv.size());
    const size_t n = wideBandEnv.size();

    // Element 0 has no predecessor and stays 0, which keeps the difference at the envelope's
    // length and rate: element i is the rise from i - 1 to i.
    FloatSeries envDiff(n, 0.0f);
    for (size_t i = 1; i < n; ++i) {
        envDiff[i] = static_cast<float>(double(wideBandEnv[i]) - double(wideBandEnv[i - 1]));
    }

    tempo = EstimateTempo(envDiff, m_envFS);

    ExtractHints(wideBandEnv, m_envFS, cutHintTime, cutHintValue);
    const size_t numCutHints = cutHintTime.size();
    if (numCutHints > 0) {
        // The check's text is reported as written.
        // clang-format off
        TAVLOASSERT(songDuration > cutHintTime[numCutHints-1]);
        // clang-format on
        if (cutHintTime[numCutHints - 1] < songDuration) {
            // Closes the series at the song's end. With a duration of 180 s, a last hint at 179.5
            // is followed by one at 180; a last hint at or past 180 gets none, so the times keep
            // increasing.
            cutHintTime.push_back(songDuration);
            cutHintValue.push_back(1.0f);
        }
    } else if (songDuration > 0.0f) {
        // No peak found: the song's end is the only cut hint.
        cutHintTime.push_back(songDuration);
        cutHintValue.push_back(1.0f);
    }

    // Flash hints get no closing entry, so this series stays empty when no peak is found.
    ExtractHints(highPassEnv, m_envFS, flashHintTime, flashHintValue);

    // This overload puts a choice made by the caller before the switch file.
    ExtractLoudness(wideBandEnv, m_envFS, m_loudnessScale, loudnessTime, loudnessValue);

    TAVLOASSERT(m_packetMean.size() == m_packetVar.size());
    const size_t c = m_packetMean.size();
    meanPacketMean = 0.0;
    meanPacketVar = 0.0;
    // Each packet weighs the same whatever its length: means of 10 over 1000 samples and 20 over
    // 100 average to 15, not 10.9. The variance is likewise an average of the packets' own
    // variances, not the variance of the whole song.
    for (size_t i = 0; i < c; ++i) {
        meanPacketMean += m_packetMean[i];
        if (i < m_packetVar.size()) meanPacketVar += m_packetVar[i];
    }
    // Without packet statistics both results stay 0 instead of becoming NaN from 0/0.
    if (c > 0) {
        meanPacketMean /= double(c);
        meanPacketVar /= double(c);
    }

    sampleMin = m_sampleMin;
    sampleMax = m_sampleMax;

    // The dump comes last so that it gets the finished series, closing cut hint included.
    if (PathExists(kDescriptorWavDirectory)) {
        TAVLOASSERT(m_monoAudio.size() > 0);
        const int32_t sampleRate = TruncateToInt32(m_rawFS);
        WriteDescriptorWav(kCutHintsWav, sampleRate, m_monoAudio, cutHintTime, cutHintValue, false);
        WriteDescriptorWav(kFlashHintsWav, sampleRate, m_monoAudio, flashHintTime, flashHintValue,
                           false);
        WriteDescriptorWav(kLoudnessWav, sampleRate, m_monoAudio, loudnessTime, loudnessValue,
                           true);
    }
}
