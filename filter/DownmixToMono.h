// The pin's conversion of one media sample's interleaved 16-bit PCM into the run of mono
// samples the analysis takes.
#pragma once

#include <cstddef>
#include <cstdint>

// Averages each stereo frame (left first) into one mono sample: (left + right) / 2 in 32-bit
// arithmetic, truncated toward zero, so the result always fits 16 bits. The source holds
// little-endian 16-bit values and need not be aligned.
void DownmixStereoToMono(const uint8_t* interleaved, size_t frameCount, int16_t* mono);

// Copies the first sampleCount little-endian 16-bit values of a mono stream.
void CopyMonoSamples(const uint8_t* source, size_t sampleCount, int16_t* mono);
