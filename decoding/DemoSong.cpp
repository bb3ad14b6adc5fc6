/*
 * Synthesises the song frame by frame from a running frame counter, a noise generator, two noise
 * filter memories and the thump's phase. All of these persist between calls, so reading in chunks
 * gives the same samples as one large request. GenerateDemoSong fills a single buffer sized for
 * the whole song, while DemoSongStream appends chunks until a read adds nothing.
 */
#include "DemoSong.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Printf.h"

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kThumpDecay = 0.12;   // seconds
constexpr double kBurstDecay = 0.035;  // seconds
constexpr double kClickDecay = 0.008;  // seconds
constexpr double kOutputScale = 0.6 * 32767.0;
constexpr double kBurstSmoothing = 0.15;

}  // namespace

// A seed of 0 becomes 1, because xorshift maps zero to itself and the noise would stay constant.
DemoSong::DemoSong(const DemoSongParams& params)
    : m_params(params),
      m_totalFrames(static_cast<int64_t>(std::llround(params.durationSeconds * params.rate))),
      m_noiseState(params.seed ? params.seed : 1u) {}

// xorshift32: a fixed, portable sequence for a given seed.
double DemoSong::NextNoise() {
    m_noiseState ^= m_noiseState << 13;
    m_noiseState ^= m_noiseState >> 17;
    m_noiseState ^= m_noiseState << 5;
    // The state is never zero, so dividing by 2^31 and subtracting 1 gives values strictly between
    // -1 and 1.
    return static_cast<double>(m_noiseState) / 2147483648.0 - 1.0;
}

size_t DemoSong::Generate(std::span<int16_t> interleaved) {
    const int channels = m_params.channels;
    const double rate = m_params.rate;
    const double beat = 60.0 / m_params.bpm;
    // Samples beyond the last whole frame are left untouched, and the count falls to 0 at the
    // song's end.
    size_t frames = std::min<int64_t>(static_cast<int64_t>(interleaved.size() / channels),
                                      m_totalFrames - m_frame);
    for (size_t i = 0; i < frames; ++i, ++m_frame) {
        const double t = static_cast<double>(m_frame) / rate;
        const double sinceBeat = std::fmod(t, beat);
        // Half a beat ahead, so it wraps midway: at 120 BPM a beat lasts 0.5 s and the click
        // starts at 0.25 s.
        const double sinceOffBeat = std::fmod(t + beat / 2.0, beat);

        // The thump's pitch falls from 120 Hz to 50 Hz as it decays, like a bass drum.
        const double thumpFrequency = 50.0 + 70.0 * std::exp(-sinceBeat / 0.03);
        // The phase is summed step by step because the frequency changes; multiplying it by the
        // time would bend the pitch. It restarts on the first frame of each beat, so every thump
        // begins at zero.
        m_thumpPhase = sinceBeat * rate < 1.0 ? 0.0 : m_thumpPhase + kTwoPi * thumpFrequency / rate;
        const double thump = std::sin(m_thumpPhase) * std::exp(-sinceBeat / kThumpDecay);

        const double noise = NextNoise();
        // The burst is low-passed (about 1 kHz) so that the highest band belongs to the clicks.
        m_lowNoise += kBurstSmoothing * (noise - m_lowNoise);
        const double burst = 2.5 * m_lowNoise * std::exp(-sinceBeat / kBurstDecay);
        // A first difference of white noise leaves mostly the highest frequencies.
        const double hiss = (noise - m_previousNoise) * 0.5;
        m_previousNoise = noise;
        const double click = hiss * std::exp(-sinceOffBeat / kClickDecay);

        const double tone = std::sin(kTwoPi * 220.0 * t) + 0.5 * std::sin(kTwoPi * 330.0 * t);

        for (int c = 0; c < channels; ++c) {
            // A little spread between the channels, so stereo is not two copies of mono.
            const double pan = channels == 1 ? 0.5 : static_cast<double>(c) / (channels - 1);
            // In stereo the click weighs 0.3 left and 0.5 right, the tone 0.1 and 0.06; mono takes
            // the middle, 0.4 and 0.08.
            const double mix =
                0.8 * thump + 0.45 * burst + (0.3 + 0.2 * pan) * click + (0.1 - 0.04 * pan) * tone;
            const double value = std::clamp(mix * kOutputScale, -32768.0, 32767.0);
            interleaved[i * channels + c] = static_cast<int16_t>(std::lrint(value));
        }
    }
    return frames;
}

std::vector<int16_t> GenerateDemoSong(const DemoSongParams& params) {
    DemoSong song(params);
    std::vector<int16_t> samples(static_cast<size_t>(song.TotalFrames()) * params.channels);
    song.Generate(samples);
    return samples;
}

DemoSongStream::DemoSongStream(const DemoSongParams& params) : m_params(params), m_song(params) {}

PcmFormat DemoSongStream::Format() const { return {m_params.rate, m_params.channels}; }

PcmOrigin DemoSongStream::Origin() const {
    PcmOrigin origin;
    origin.description = Printf("demo song, %.0f BPM, %d Hz, %s", m_params.bpm, m_params.rate,
                                m_params.channels == 1 ? "mono" : "stereo");
    origin.sourceRate = m_params.rate;
    origin.sourceChannels = m_params.channels;
    origin.durationSeconds = static_cast<double>(m_song.TotalFrames()) / m_params.rate;
    return origin;
}

bool DemoSongStream::Read(std::vector<int16_t>& interleaved) {
    constexpr size_t kChunkFrames = 4096;
    const size_t before = interleaved.size();
    // Grows by a full chunk, then trims to what was generated, keeping the caller's earlier
    // samples. The default 1,323,000 frames end with a chunk of 4088, and the read after it
    // returns false.
    interleaved.resize(before + kChunkFrames * m_params.channels);
    size_t frames = m_song.Generate(std::span<int16_t>(interleaved).subspan(before));
    interleaved.resize(before + frames * m_params.channels);
    return frames > 0;
}
