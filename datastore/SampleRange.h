// The sample range travels as one 32-bit value: the smallest sample in the low 16 bits,
// the largest in the high 16 bits, both signed 16-bit.
#pragma once

#include <cstdint>

constexpr int32_t PackSampleRange(int16_t sampleMin, int16_t sampleMax) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(sampleMin)) |
                                (static_cast<uint32_t>(static_cast<uint16_t>(sampleMax)) << 16));
}

constexpr int16_t SampleRangeMin(int32_t range) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(range) & 0xFFFFu));
}

constexpr int16_t SampleRangeMax(int32_t range) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(range) >> 16));
}
