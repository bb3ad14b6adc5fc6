#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "WavHeaderCheck.h"

namespace {

void Put32(std::string& bytes, uint32_t v) {
    for (int k = 0; k < 4; ++k) bytes += static_cast<char>(v >> (8 * k));
}

// The start of a WAV stream: RIFF header, a 16-byte fmt chunk, an optional LIST chunk of
// `listSize` bytes, and a data chunk header stating `dataSize`.
std::vector<uint8_t> StreamStart(uint32_t dataSize, uint32_t listSize = 0) {
    std::string b = "RIFF";
    Put32(b, 0x7FFFF024u);
    b += "WAVEfmt ";
    Put32(b, 16);
    b += std::string("\x01\x00\x02\x00\x44\xAC\x00\x00\x10\xB1\x02\x00\x04\x00\x10\x00", 16);
    if (listSize > 0) {
        b += "LIST";
        Put32(b, listSize);
        b.append(listSize + (listSize & 1), 'x');
    }
    b += "data";
    Put32(b, dataSize);
    b.append(64, '\0');  // the first samples
    return std::vector<uint8_t>(b.begin(), b.end());
}

// Where the data chunk's size field starts.
size_t DataSizeOffset(const std::vector<uint8_t>& b) {
    for (size_t i = 12; i + 8 <= b.size(); ++i) {
        if (std::memcmp(b.data() + i, "data", 4) == 0) return i + 4;
    }
    return 0;
}

uint32_t StatedDataSize(const std::vector<uint8_t>& b) {
    const size_t i = DataSizeOffset(b);
    return uint32_t(b[i]) | uint32_t(b[i + 1]) << 8 | uint32_t(b[i + 2]) << 16 |
           uint32_t(b[i + 3]) << 24;
}

struct PlaceholderCase {
    const char* name;
    uint32_t dataSize;
    uint32_t listSize;
    bool unbound;
};

class UnboundPlaceholder : public testing::TestWithParam<PlaceholderCase> {};

TEST_P(UnboundPlaceholder, RewritesOnlyTheStreamingWritersPlaceholder) {
    const PlaceholderCase& c = GetParam();
    std::vector<uint8_t> bytes = StreamStart(c.dataSize, c.listSize);
    const std::vector<uint8_t> before = bytes;
    EXPECT_EQ(UnboundPlaceholderDataSize(bytes.data(), bytes.size()), c.unbound);
    EXPECT_EQ(StatedDataSize(bytes), c.unbound ? 0xFFFFFFFFu : c.dataSize);
    // Nothing but the four size bytes may change.
    const size_t field = DataSizeOffset(before);
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i < field || i >= field + 4) {
            EXPECT_EQ(bytes[i], before[i]) << "byte " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, UnboundPlaceholder,
                         testing::Values(PlaceholderCase{"SoxPlaceholder", 0x7FFFF000u, 0, true},
                                         PlaceholderCase{"PlaceholderAfterAnOddListChunk",
                                                         0x7FFFF000u, 27, true},
                                         PlaceholderCase{"LargestSize", 0xFFFFFFFEu, 0, true},
                                         PlaceholderCase{"AlreadyUnbound", 0xFFFFFFFFu, 0, false},
                                         PlaceholderCase{"RealSize", 176400u, 0, false},
                                         PlaceholderCase{"UnknownSizeZero", 0u, 0, false}),
                         [](const testing::TestParamInfo<PlaceholderCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(UnboundPlaceholder, LeavesOtherStreamsAlone) {
    std::vector<uint8_t> mp3 = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_FALSE(UnboundPlaceholderDataSize(mp3.data(), mp3.size()));
    // A header cut before its data chunk: nothing to rewrite, nothing read past the end.
    std::vector<uint8_t> cut = StreamStart(0x7FFFF000u, 300);
    cut.resize(60);
    EXPECT_FALSE(UnboundPlaceholderDataSize(cut.data(), cut.size()));
    EXPECT_FALSE(UnboundPlaceholderDataSize(cut.data(), 5));
}

}  // namespace
