// Deterministic test audio for the kernels: a music-like mix at 44.1 kHz (kick, hi-hat,
// chord, noise) and variants that end in a fade to digital silence or stay near-silent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bench {

constexpr int kRate = 44100;

// Mono 16-bit music: a kick on every beat at 120 BPM, an off-beat hi-hat, a slowly
// swelling three-note chord and a little noise, peaking near 24000.
std::vector<int16_t> MusicLike(size_t frames, uint32_t seed = 1);

// Music for the first musicFrames, then a linear fade over fadeFrames, then zeros up to
// `frames`: the filters' states decay towards the smallest floats.
std::vector<int16_t> MusicThenFadeToSilence(size_t frames, size_t musicFrames, size_t fadeFrames);

// Dither of one least significant bit: the quietest signal that is not silence.
std::vector<int16_t> NearSilent(size_t frames, uint32_t seed = 7);

// Interleaved stereo made of two different music-like channels.
std::vector<int16_t> StereoMusicLike(size_t frames);

// Samples in [-1, 1), as the engine hands them to the envelope.
std::vector<float> Scaled(const std::vector<int16_t>& samples);

}  // namespace bench
