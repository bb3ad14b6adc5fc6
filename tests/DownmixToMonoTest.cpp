// The downmix of interleaved 16-bit PCM to the engine's mono run.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "filter/DownmixToMono.h"

namespace {

// The filler bytes of 0xEE in front shift the samples to an odd position when offset is 1, and a
// read that starts at the wrong byte mixes them into the result. The sample -7 is 0xFFF9 and is
// stored as 0xF9, 0xFF.
std::vector<uint8_t> LittleEndianBytes(const std::vector<int16_t>& values, size_t offset = 0) {
    std::vector<uint8_t> bytes(offset + 2 * values.size(), 0xEE);
    for (size_t i = 0; i < values.size(); ++i) {
        const auto value = static_cast<uint16_t>(values[i]);
        bytes[offset + 2 * i] = static_cast<uint8_t>(value & 0xFF);
        bytes[offset + 2 * i + 1] = static_cast<uint8_t>(value >> 8);
    }
    return bytes;
}

struct FrameCase {
    int16_t left;
    int16_t right;
    int16_t mono;
};

class StereoFrameTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(StereoFrameTest, AveragesTruncatingTowardZero) {
    const auto bytes = LittleEndianBytes({GetParam().left, GetParam().right});
    // No case expects this preset, so an output that was never written fails the comparison.
    int16_t mono = 0x5555;
    DownmixStereoToMono(bytes.data(), 1, &mono);
    EXPECT_EQ(GetParam().mono, mono);
}

// The sum -1 + -2 = -3 tells truncation (-1) from an arithmetic shift (-2). The pairs of equal
// extremes add up to 65534 and -65536, which do not fit in 16 bits, so the sum has to be wider.
INSTANTIATE_TEST_SUITE_P(Frames, StereoFrameTest,
                         ::testing::Values(FrameCase{1, 2, 1}, FrameCase{-1, -2, -1},
                                           FrameCase{32767, 32767, 32767},
                                           FrameCase{-32768, -32768, -32768},
                                           FrameCase{32767, -32768, 0}, FrameCase{-32768, 32767, 0},
                                           FrameCase{-3, 0, -1}, FrameCase{0, 3, 1}));

// The averages are 30 / 2 = 15, -15 / 2 = -7 and 200 / 2 = 100.
TEST(DownmixTest, ReadsUnalignedInterleavedFramesInOrder) {
    const auto bytes = LittleEndianBytes({10, 20, -7, -8, 300, -100}, 1);
    std::vector<int16_t> mono(3);
    DownmixStereoToMono(bytes.data() + 1, 3, mono.data());
    EXPECT_EQ((std::vector<int16_t>{15, -7, 100}), mono);
}

// The input holds a second frame whose average would be 6; with a count of 1 the second output
// keeps its preset.
TEST(DownmixTest, WritesNoMoreThanTheFrameCount) {
    const auto bytes = LittleEndianBytes({1, 3, 5, 7});
    std::vector<int16_t> mono = {0x1111, 0x2222};
    DownmixStereoToMono(bytes.data(), 1, mono.data());
    EXPECT_EQ((std::vector<int16_t>{2, 0x2222}), mono);
}

TEST(MonoCopyTest, CopiesTheValuesUnchanged) {
    const std::vector<int16_t> values = {-32768, -1, 0, 1, 32767};
    const auto bytes = LittleEndianBytes(values, 1);
    std::vector<int16_t> mono(values.size());
    CopyMonoSamples(bytes.data() + 1, values.size(), mono.data());
    EXPECT_EQ(values, mono);
}

}  // namespace
