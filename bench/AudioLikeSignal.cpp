#include "AudioLikeSignal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace bench {

namespace {

// A small linear congruential generator: the same noise on every machine.
struct Lcg {
    uint32_t state;
    double Next() {  // in [-1, 1)
        state = state * 1664525u + 1013904223u;
        return double(state >> 8) / double(1u << 23) - 1.0;
    }
};

int16_t Clip(double v) { return static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0)); }

}  // namespace

std::vector<int16_t> MusicLike(size_t frames, uint32_t seed) {
    constexpr double kTwoPi = 2.0 * std::numbers::pi;
    constexpr double kBeat = 0.5;  // seconds, 120 BPM
    const double chord[] = {220.0, 277.18, 329.63};
    Lcg noise{seed};
    std::vector<int16_t> out(frames);
    for (size_t i = 0; i < frames; ++i) {
        const double t = double(i) / kRate;
        const double sinceBeat = std::fmod(t, kBeat);
        const double sinceOffBeat = std::fmod(t + kBeat / 2, kBeat);
        const double kick = std::exp(-sinceBeat * 18.0) * std::sin(kTwoPi * 55.0 * sinceBeat);
        const double hat = std::exp(-sinceOffBeat * 60.0) * noise.Next();
        double pad = 0.0;
        for (double f : chord) pad += std::sin(kTwoPi * f * t);
        const double swell = 0.6 + 0.4 * std::sin(kTwoPi * 0.1 * t);
        const double v =
            12000.0 * kick + 5000.0 * hat + 2000.0 * swell * pad + 300.0 * noise.Next();
        out[i] = Clip(v);
    }
    return out;
}

std::vector<int16_t> MusicThenFadeToSilence(size_t frames, size_t musicFrames, size_t fadeFrames) {
    std::vector<int16_t> out = MusicLike(std::min(frames, musicFrames + fadeFrames));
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

std::vector<int16_t> StereoMusicLike(size_t frames) {
    const std::vector<int16_t> left = MusicLike(frames, 1);
    const std::vector<int16_t> right = MusicLike(frames, 2);
    std::vector<int16_t> out(2 * frames);
    for (size_t i = 0; i < frames; ++i) {
        out[2 * i] = left[i];
        out[2 * i + 1] = right[i];
    }
    return out;
}

std::vector<float> Scaled(const std::vector<int16_t>& samples) {
    std::vector<float> out(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) out[i] = float(samples[i]) * (1.0f / 32768.0f);
    return out;
}

}  // namespace bench
