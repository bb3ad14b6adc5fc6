#include "filter/DownmixToMono.h"

#include <bit>
#include <cstring>

// The media samples hold little-endian PCM; reading them natively needs a little-endian host.
static_assert(std::endian::native == std::endian::little);

static inline int32_t LoadSample(const uint8_t* at) {
    int16_t value;
    std::memcpy(&value, at, sizeof value);  // media buffers need not be 2-byte aligned
    return value;
}

void DownmixStereoToMono(const uint8_t* interleaved, size_t frameCount, int16_t* mono) {
    for (size_t i = 0; i < frameCount; ++i) {
        const int32_t left = LoadSample(interleaved + 4 * i);
        const int32_t right = LoadSample(interleaved + 4 * i + 2);
        mono[i] = static_cast<int16_t>((left + right) / 2);
    }
}

void CopyMonoSamples(const uint8_t* source, size_t sampleCount, int16_t* mono) {
    // An empty sample may come without a buffer; memcpy must not see a null pointer.
    if (sampleCount == 0) return;
    std::memcpy(mono, source, sampleCount * sizeof(int16_t));
}
