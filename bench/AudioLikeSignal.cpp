/*
 * Builds repeatable 16-bit test signals: equal arguments give equal samples. The mono and stereo
 * music both come from Song, and the fading variant scales and zero-pads the mono one, while the
 * near-silent signal takes just its signs from Lcg. Scaled turns such samples into floats.
 */
#include "AudioLikeSignal.h"

#include <algorithm>
#include <cmath>

#include "DemoSong.h"

namespace bench {

namespace {

// A small linear congruential generator: the same noise on every machine.
struct Lcg {
    uint32_t state;
    double Next() {  // in [-1, 1)
        state = state * 1664525u + 1013904223u;
        // The top 24 bits span 0 to 2^24 - 1; a state of 0x80000000 gives 2^23 / 2^23 - 1 = 0.
        return double(state >> 8) / double(1u << 23) - 1.0;
    }
};

// The project's song generator at the kernels' rate, 120 BPM, exactly `frames` long.
std::vector<int16_t> Song(size_t frames, int channels, uint32_t seed) {
    DemoSong song({double(frames) / kRate, 120.0, kRate, channels, seed});
    std::vector<int16_t> out(frames * channels);
    song.Generate(out);
    return out;
}

}  // namespace

std::vector<int16_t> MusicLike(size_t frames, uint32_t seed) { return Song(frames, 1, seed); }

std::vector<int16_t> MusicThenFadeToSilence(size_t frames, size_t musicFrames, size_t fadeFrames) {
    std::vector<int16_t> out = MusicLike(std::min(frames, musicFrames + fadeFrames));
    // With fadeFrames 0 the loop never runs, so nothing divides by zero; with 4 the gains are 1,
    // 0.75, 0.5 and 0.25.
    for (size_t i = musicFrames; i < out.size(); ++i) {
        const double gain = 1.0 - double(i - musicFrames) / double(fadeFrames);
        out[i] = static_cast<int16_t>(double(out[i]) * gain);  // truncation reaches 0
    }
    out.resize(frames, 0);
    return out;
}

std::vector<int16_t> NearSilent(size_t frames, uint32_t seed) {
    Lcg noise{seed};
    std::vector<int16_t> out(frames);
    for (auto& s : out) s = noise.Next() < 0.0 ? -1 : 1;
    return out;
}

std::vector<int16_t> StereoMusicLike(size_t frames) { return Song(frames, 2, 1); }

std::vector<float> Scaled(const std::vector<int16_t>& samples) {
    std::vector<float> out(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) out[i] = float(samples[i]) * (1.0f / 32768.0f);
    return out;
}

}  // namespace bench
