// Writes interleaved PCM sample data as a RIFF/WAVE file with the 18-byte format record.
#pragma once

#include <cstdint>

// numSamples is the number of sample frames; sampleData holds numSamples frames of
// numChannels samples of bitsPerSample bits each.
void WriteWavFile(const wchar_t* name, uint32_t numChannels, uint32_t sampleRate,
                  uint32_t bitsPerSample, uint32_t numSamples, const void* sampleData);
