/*
 * Checks three header inspections on hand-made WAV bytes: the in-memory rewrite of an oversized
 * data size, the refusal text for a chunk that claims more than the file holds, and the playing
 * time that a shortened file's data chunk promises. The rewrite tests build their buffers with
 * StreamStart and compare them with a copy taken beforehand. The file tests assemble theirs from
 * Chunk and Wave, write them to a temporary directory and pass the path. Chunk takes the claimed
 * size apart from the real body length, so that a case can state a size its bytes do not bear out.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "WavHeaderCheck.h"

namespace {

// Lowest byte first, as RIFF stores numbers; the cast to char drops the higher bits.
void Put32(std::string& bytes, uint32_t v) {
    for (int k = 0; k < 4; ++k) bytes += static_cast<char>(v >> (8 * k));
}

// The start of a WAV stream: RIFF header, a 16-byte fmt chunk, an optional LIST chunk of
// `listSize` bytes, and a data chunk header stating `dataSize`.
std::vector<uint8_t> StreamStart(uint32_t dataSize, uint32_t listSize = 0) {
    std::string b = "RIFF";
    // 0x7FFFF000 plus 36, the header bytes that follow this field when there is no LIST chunk: 4
    // for "WAVE", 24 for the format chunk and 8 for the data chunk's header. It stays the same
    // whatever `dataSize` and `listSize` are.
    Put32(b, 0x7FFFF024u);
    b += "WAVEfmt ";
    Put32(b, 16);
    // PCM, 2 channels, 44100 Hz, 176400 bytes a second, 4 bytes a frame, 16 bits. The explicit
    // length is needed because the text contains zero bytes, at which the string would otherwise
    // end.
    b += std::string("\x01\x00\x02\x00\x44\xAC\x00\x00\x10\xB1\x02\x00\x04\x00\x10\x00", 16);
    if (listSize > 0) {
        b += "LIST";
        Put32(b, listSize);
        // The body is padded to an even length while the size field keeps the odd number: 27 is
        // stated and 28 bytes follow.
        b.append(listSize + (listSize & 1), 'x');
    }
    b += "data";
    Put32(b, dataSize);
    b.append(64, '\0');  // the first samples
    return std::vector<uint8_t>(b.begin(), b.end());
}

// Where the data chunk's size field starts.
size_t DataSizeOffset(const std::vector<uint8_t>& b) {
    // Starts behind the 12-byte RIFF header and tries each byte offset instead of walking the
    // chunks. That works because the LIST body made above is all 'x' and cannot contain the tag.
    // The bound leaves room for the four size bytes after a match; without a LIST chunk the result
    // is 40.
    for (size_t i = 12; i + 8 <= b.size(); ++i) {
        if (std::memcmp(b.data() + i, "data", 4) == 0) return i + 4;
    }
    return 0;
}

// Needs a buffer that has a data chunk: for one without, DataSizeOffset gives 0 and the "RIFF" tag
// would be read as the size.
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
    // The call below changes `bytes` in place, so the comparison needs a copy made before it.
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

// The return value says whether the field was changed, so a size that is already 0xFFFFFFFF gives
// false. The sizes 0x7FFFF000 and 0xFFFFFFFE are rewritten, while 176400 and 0 must stay as they
// are. The odd LIST chunk of 27 bytes checks that its pad byte is skipped on the way to the data
// chunk.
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
    // The LIST body starts at byte 44, so 16 of its 300 bytes remain and the data header, which
    // stood at 344, is gone.
    cut.resize(60);
    EXPECT_FALSE(UnboundPlaceholderDataSize(cut.data(), cut.size()));
    // Five bytes do not even hold the complete RIFF header.
    EXPECT_FALSE(UnboundPlaceholderDataSize(cut.data(), 5));
}

// WAV files made of a header and chunks as written, sizes and all, with the number of bytes
// each chunk body really has.
std::string Chunk(const char* tag, uint32_t claimedSize, size_t bodyBytes) {
    // No pad byte is added for an odd size: a caller that wants one counts it in `bodyBytes`, as
    // in a claimed 27 with 28 real bytes.
    std::string b(tag, 4);
    Put32(b, claimedSize);
    b.append(bodyBytes, 'x');
    return b;
}

// PCM, 1 channel, 8000 Hz, 2 bytes a frame, 16 bits. Chunk writes only the header here, as its
// filler would not make a valid format; the 16 real bytes are appended, 24 in all.
const std::string kPcmFormat =
    Chunk("fmt ", 16, 0) + std::string(
                               "\x01\x00\x01\x00\x40\x1F\x00\x00\x80\x3E\x00\x00"
                               "\x02\x00\x10\x00",
                               16);

std::string Wave(const std::string& chunks, const char* riff = "RIFF") {
    std::string b(riff, 4);
    // The outer size matches the bytes really present even when a chunk inside claims more, so the
    // chunk's own size is the one thing wrong.
    Put32(b, static_cast<uint32_t>(4 + chunks.size()));
    return b + "WAVE" + chunks;
}

// The file a fuzzer found: its \"LIST\" chunk claims nearly 4 GiB and the INFO entry inside it
// (tagged "data") 1.7 GB, which FFmpeg allocated before finding the file ends at byte 138.
std::string ListClaimingFourGibibytes() {
    std::string list = "INFO" + Chunk("data", 0x66005DC0u, 0);
    // Fills up to 138 bytes in total: less 12 for the RIFF header, 24 for the format, 8 for the
    // LIST header and the 12 already in `list`, that is 82 zeros.
    list.append(138 - 12 - 24 - 8 - list.size(), '\0');
    return Wave(kPcmFormat + "LIST" + std::string("\xFE\xFF\xFF\xFF", 4) + list);
}

struct OverreachCase {
    const char* name;
    std::string bytes;
    // Compared as a whole, so the wording, the escaped tag and both byte counts are all fixed by
    // the cases.
    std::optional<std::string> refusal;  // nothing: left to FFmpeg
};

class OverreachingChunk : public testing::TestWithParam<OverreachCase> {};

TEST_P(OverreachingChunk, RefusesOnlyAChunkAheadOfTheDataThatIsLongerThanTheFile) {
    const OverreachCase& c = GetParam();
    tavlotest::TempDir dir;
    const auto path = dir / "a.wav";
    std::ofstream(path, std::ios::binary) << c.bytes;
    EXPECT_EQ(OverreachingWavChunk(path.string()), c.refusal);
}

const std::string kSamples = Chunk("data", 64, 64);

// The file sizes in the messages follow from the parts: 12 + 24 + 72 = 108 for the format case, 12
// + 24 + 8 + 4 = 48 for the unprintable tag and 12 + 24 + 28 + 72 = 136 for RF64. A last chunk
// that lacks just its pad byte is accepted, since its 27 claimed bytes are all there.
INSTANTIATE_TEST_SUITE_P(
    Files, OverreachingChunk,
    testing::Values(
        OverreachCase{
            "FoundByTheFuzzer", ListClaimingFourGibibytes(),
            "a WAV file cut short or damaged: its \"LIST\" chunk claims 4294967294 bytes, but the "
            "whole file holds 138"},
        OverreachCase{
            "FormatChunkClaimingMore", Wave(Chunk("fmt ", 0xFFFFFFF8u, 16) + kSamples),
            "a WAV file cut short or damaged: its \"fmt \" chunk claims 4294967288 bytes, but the "
            "whole file holds 108"},
        OverreachCase{
            "UnprintableTagIsEscaped", Wave(kPcmFormat + Chunk("\x01Z\xFF\n", 500, 4)),
            "a WAV file cut short or damaged: its \"\\x01Z\\xFF\\x0A\" chunk claims 500 bytes, but "
            "the whole file holds 48"},
        OverreachCase{"Rf64", Wave(kPcmFormat + Chunk("LIST", 1000, 20) + kSamples, "RF64"),
                      "a WAV file cut short or damaged: its \"LIST\" chunk claims 1000 bytes, but "
                      "the whole file "
                      "holds 136"},
        OverreachCase{"OddChunkWithItsPadByte", Wave(kPcmFormat + Chunk("LIST", 27, 28) + kSamples),
                      std::nullopt},
        OverreachCase{"OddChunkEndingTheFileWithoutPad", Wave(kPcmFormat + Chunk("LIST", 27, 27)),
                      std::nullopt},
        OverreachCase{"DataCutShort", Wave(kPcmFormat + Chunk("data", 176400, 64)), std::nullopt},
        OverreachCase{"DataOfUnknownSize", Wave(kPcmFormat + Chunk("data", 0xFFFFFFFFu, 64)),
                      std::nullopt},
        OverreachCase{"DataOfSizeZero", Wave(kPcmFormat + Chunk("data", 0, 64)), std::nullopt},
        // Behind the data the song is whole: a damaged tail is no reason to refuse it.
        OverreachCase{"ChunkAfterTheData",
                      Wave(kPcmFormat + kSamples + Chunk("LIST", 0xFFFFFFFEu, 12)), std::nullopt},
        OverreachCase{"NotAWavFile", "ID3\x04" + Chunk("LIST", 0xFFFFFFFEu, 12), std::nullopt}),
    [](const testing::TestParamInfo<OverreachCase>& info) { return std::string(info.param.name); });

TEST(OverreachingChunk, APipeIsNotWaitedOn) {
    tavlotest::TempDir dir;
    const auto path = dir / "pipe.wav";
    // The pipe has no writer, so a blocking open in either function would hang the test.
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    EXPECT_EQ(OverreachingWavChunk(path.string()), std::nullopt);
    EXPECT_EQ(PromisedSecondsOfShortWav(path.string()), std::nullopt);
}

struct PromiseCase {
    const char* name;
    std::string bytes;
    std::optional<double> seconds;
};

class PromisedSeconds : public testing::TestWithParam<PromiseCase> {};

TEST_P(PromisedSeconds, AreTheDataChunksClaimWhenTheFileIsShorter) {
    const PromiseCase& c = GetParam();
    tavlotest::TempDir dir;
    const auto path = dir / "a.wav";
    std::ofstream(path, std::ios::binary) << c.bytes;
    // Exact comparison works because the expected values have exact binary forms: 32000 / 16000 is
    // 2.0 and 8000 / 16000 is 0.5. Nothing is promised for a size of zero or 0xFFFFFFFF, nor when
    // the data comes before the format that gives the byte rate.
    EXPECT_EQ(PromisedSecondsOfShortWav(path.string()), c.seconds);
}

// kPcmFormat is 16000 bytes a second.
INSTANTIATE_TEST_SUITE_P(
    Files, PromisedSeconds,
    testing::Values(
        PromiseCase{"CutShort", Wave(kPcmFormat + Chunk("data", 32000, 64)), 2.0},
        PromiseCase{"CutShortBehindAnOddChunk",
                    Wave(kPcmFormat + Chunk("LIST", 27, 28) + Chunk("data", 8000, 64)), 0.5},
        PromiseCase{"Whole", Wave(kPcmFormat + kSamples), std::nullopt},
        PromiseCase{"UnknownSize", Wave(kPcmFormat + Chunk("data", 0xFFFFFFFFu, 64)), std::nullopt},
        PromiseCase{"SizeZero", Wave(kPcmFormat + Chunk("data", 0, 64)), std::nullopt},
        PromiseCase{"NoFormatAhead", Wave(Chunk("data", 32000, 64) + kPcmFormat), std::nullopt}),
    [](const testing::TestParamInfo<PromiseCase>& info) { return std::string(info.param.name); });

}  // namespace
