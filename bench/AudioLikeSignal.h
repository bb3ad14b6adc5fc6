// Deterministic test audio for the kernels: the project's generated song at 44.1 kHz (the
// demo song's generator) and variants that end in a fade to digital silence or stay
// near-silent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bench {

constexpr int kRate = 44100;

// Mono 16-bit music at 120 BPM: a drum-like hit on every beat, high clicks between the
// beats, a quiet two-note tone.
std::vector<int16_t> MusicLike(size_t frames, uint32_t seed = 1);

// Music for the first musicFrames, then a linear fade over fadeFrames, then zeros up to
// `frames`: the filters' states decay towards the smallest floats.
std::vector<int16_t> MusicThenFadeToSilence(size_t frames, size_t musicFrames, size_t fadeFrames);

// Dither of one least significant bit: the quietest signal that is not silence.
std::vector<int16_t> NearSilent(size_t frames, uint32_t seed = 7);

// The same song in stereo, its channels a little apart.
std::vector<int16_t> StereoMusicLike(size_t frames);

// Samples in [-1, 1), as the engine hands them to the envelope.
std::vector<float> Scaled(const std::vector<int16_t>& samples);

}  // namespace bench
