// The plain WAV reader takes only files whose samples it delivers exactly as FFmpeg's
// decoding does: for each file it takes, the same format, origin and PCM, byte for byte; the
// others it leaves to FFmpeg.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "AudioDecoder.h"
#include "AudioFiles.h"
#include "TestSupport.h"
#include "WavFileReader.h"

namespace {

// Holds everything one stream yields, so that the results of two decoders can be compared field by
// field.
struct Decoded {
    PcmFormat format;
    PcmOrigin origin;
    std::vector<int16_t> samples;
    std::vector<std::string> warnings;
};

Decoded ReadAll(PcmStream& stream) {
    Decoded d{stream.Format(), stream.Origin(), {}, {}};
    // Passes the same vector to Read until it returns false. The warnings are taken after this
    // loop, so those that arise during decoding are included.
    while (stream.Read(d.samples)) {
    }
    d.warnings = stream.TakeWarnings();
    return d;
}

// Appends the low byte first, the byte order RIFF uses for its numbers, whatever the order of the
// machine running the test.
void Put16(std::string& bytes, uint16_t v) {
    bytes += char(v & 0xFF);
    bytes += char(v >> 8);
}

void Put32(std::string& bytes, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes += char((v >> (8 * i)) & 0xFF);
}

// The size field states the body without its pad byte. A 13-byte body is written as size 13
// followed by 14 bytes, which keeps the next chunk on an even offset. The id must have at least
// four characters, hence the trailing space in "fmt ".
void PutChunk(std::string& bytes, const char* id, const std::string& body) {
    bytes += std::string(id, 4);
    Put32(bytes, static_cast<uint32_t>(body.size()));
    bytes += body;
    if (body.size() % 2) bytes += '\0';
}

std::string FormatBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
                       size_t extra = 0) {
    std::string body;
    Put16(body, tag);
    Put16(body, channels);
    Put32(body, rate);
    // Bytes per second, then bytes per frame: stereo 16-bit at 44100 Hz gives 176400 and 4.
    Put32(body, rate * channels * bits / 8);
    Put16(body, static_cast<uint16_t>(channels * bits / 8));
    Put16(body, bits);
    // The extended form adds a 16-bit size of zero and then zero bytes up to `extra`. A nonzero
    // `extra` must be at least 2, or the subtraction wraps around to a huge length. With 2, the
    // body grows from 16 to 18 bytes.
    if (extra > 0) {
        Put16(body, 0);
        body += std::string(extra - 2, '\0');
    }
    return body;
}

// Repeatable noise: the same seed gives the same bytes. `count` is in 16-bit samples, not frames,
// so stereo callers pass twice the number of frames.
std::string Samples(size_t count, uint32_t seed) {
    std::string body;
    for (size_t i = 0; i < count; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // Takes the upper half of the generator's state, since the low bits of such a generator
        // repeat after short periods.
        Put16(body, static_cast<uint16_t>(seed >> 16));
    }
    return body;
}

// A RIFF WAVE file of the chunks `build` appends.
std::string Riff(const std::function<void(std::string&)>& build) {
    // The form type is part of the counted content, so the RIFF size comes out as the file length
    // minus 8.
    std::string chunks = "WAVE";
    build(chunks);
    std::string bytes = "RIFF";
    Put32(bytes, static_cast<uint32_t>(chunks.size()));
    return bytes + chunks;
}

// The usual file: a format chunk, then the data.
std::string FmtAndData(const std::string& format, const std::string& data) {
    return Riff([&](std::string& b) {
        PutChunk(b, "fmt ", format);
        PutChunk(b, "data", data);
    });
}

struct WavCase {
    const char* name;
    std::string bytes;
    bool plain;  // taken by the reader
};

// GoogleTest calls this to print a parameter; without it a failure would dump the bytes of the
// whole WAV file.
void PrintTo(const WavCase& c, std::ostream* os) { *os << c.name; }

class PlainWav : public ::testing::TestWithParam<WavCase> {
  protected:
    tavlotest::TempDir m_dir;
};

TEST_P(PlainWav, TakesExactlyWhatItDeliversAsFfmpegDoes) {
    const WavCase& c = GetParam();
    const std::string path = (m_dir / "case.wav").string();
    // The stream is a temporary, so the file is flushed and closed before either reader opens it.
    std::ofstream(path, std::ios::binary) << c.bytes;

    auto plain = OpenPlainWav(path);
    // Checks the decision in both directions: a file taken that should be left to FFmpeg fails
    // just like one refused that should be taken. For a refused file there is nothing further to
    // compare.
    ASSERT_EQ(plain != nullptr, c.plain);
    if (!plain) return;
    const Decoded ours = ReadAll(*plain);
    AudioDecoder ffmpeg(path);
    const Decoded theirs = ReadAll(ffmpeg);
    EXPECT_EQ(ours.format.rate, theirs.format.rate);
    EXPECT_EQ(ours.format.channels, theirs.format.channels);
    EXPECT_EQ(ours.origin.description, theirs.origin.description);
    EXPECT_EQ(ours.origin.sourceRate, theirs.origin.sourceRate);
    EXPECT_EQ(ours.origin.sourceChannels, theirs.origin.sourceChannels);
    // Compared exactly, not within a tolerance: the duration must come out as the same number from
    // both readers.
    EXPECT_EQ(ours.origin.durationSeconds, theirs.origin.durationSeconds);
    // This must stop the test on a mismatch, because memcmp below reads the length of `ours` from
    // both buffers.
    ASSERT_EQ(ours.samples.size(), theirs.samples.size());
    EXPECT_EQ(std::memcmp(ours.samples.data(), theirs.samples.data(), 2 * ours.samples.size()), 0);
    EXPECT_EQ(ours.warnings, theirs.warnings);
}

INSTANTIATE_TEST_SUITE_P(
    Files, PlainWav,
    ::testing::Values(WavCase{"Stereo44100", FmtAndData(FormatBody(1, 2, 44100, 16), Samples(2 * 50000, 1)),
                              true},
                      WavCase{"Mono8000", FmtAndData(FormatBody(1, 1, 8000, 16), Samples(12345, 2)),
                              true},
                      WavCase{"Stereo96000WithExtendedFormat", FmtAndData(FormatBody(1, 2, 96000, 16, 2), Samples(2 * 96000, 3)),
                              true},
                      WavCase{"ChunksAroundTheData", Riff([](std::string& b) {
                                  // The odd sizes of 13 here and 27 behind the data put pad bytes
                                  // into the file. A reader that skipped 13 bytes and not 14 would
                                  // look for "fmt " one byte too early.
                                  PutChunk(b, "LIST", std::string(13, 'x'));
                                  PutChunk(b, "fmt ", FormatBody(1, 2, 48000, 16));
                                  PutChunk(b, "fact", std::string(4, '\0'));
                                  PutChunk(b, "data", Samples(2 * 30001, 4));
                                  PutChunk(b, "LIST", std::string(27, 'y'));
                                  PutChunk(b, "id3 ", std::string(10, '\0'));
                              }),
                              true},
                      WavCase{"OddRate", FmtAndData(FormatBody(1, 1, 11111, 16), Samples(20000, 5)),
                              true},
                      // Left to FFmpeg: other encodings, more channels, rates it resamples, sizes
                      // that do not fit the file.
                      WavCase{"EightBit", FmtAndData(FormatBody(1, 1, 44100, 8), std::string(44100, '\x80')),
                              false},
                      WavCase{"Float", FmtAndData(FormatBody(3, 1, 44100, 32), std::string(4 * 1000, '\0')),
                              false},
                      WavCase{"ThreeChannels", FmtAndData(FormatBody(1, 3, 44100, 16), Samples(3 * 1000, 6)),
                              false},
                      WavCase{"RateAboveTheAnalysersRange", FmtAndData(FormatBody(1, 1, 192000, 16), Samples(192000, 7)),
                              false},
                      WavCase{"DataLongerThanTheFile",
                              [] {
                                  // The data chunk still states 4000 bytes, but 3900 are left in
                                  // the file.
                                  std::string b = FmtAndData(FormatBody(1, 2, 44100, 16), Samples(2 * 1000, 8));
                                  return b.substr(0, b.size() - 100);
                              }(),
                              false},
                      WavCase{"StreamedSizeUnknown",
                              [] {
                                  std::string b = FmtAndData(FormatBody(1, 2, 44100, 16), Samples(2 * 1000, 9));
                                  // Offset 40 is the 12-byte RIFF header, the 24-byte format chunk
                                  // and the 4-byte "data" tag.
                                  std::memset(b.data() + 40, 0xFF, 4);  // the data chunk's size
                                  return b;
                              }(),
                              false},
                      WavCase{"PartialFrame", FmtAndData(FormatBody(1, 2, 44100, 16), Samples(2 * 1000 + 1, 10)),
                              false},
                      WavCase{"DataBeforeFormat", Riff([](std::string& b) {
                                  // Both chunks are intact and only their order is unusual: the
                                  // samples come before the format that describes them.
                                  PutChunk(b, "data", Samples(2 * 1000, 11));
                                  PutChunk(b, "fmt ", FormatBody(1, 2, 44100, 16));
                              }),
                              false},
                      WavCase{"NotRiff", std::string("ID3\x03") + std::string(1000, '\0'), false}),
    [](const auto& info) { return std::string(info.param.name); });

// None of these inputs may be taken: the name "-", a directory, a missing file and a pipe.
TEST(PlainWavInputs, LeavesWhatIsNotARegularFileToFfmpeg) {
    tavlotest::TempDir dir;
    EXPECT_EQ(OpenPlainWav("-"), nullptr);
    EXPECT_EQ(OpenPlainWav(dir.path().string()), nullptr);
    EXPECT_EQ(OpenPlainWav((dir / "missing.wav").string()), nullptr);
    // A pipe without a writer: refused without waiting for one.
    const std::string fifo = (dir / "pipe.wav").string();
    // A plain open of a FIFO for reading blocks until a writer appears, so a reader that opened it
    // that way would hang the test here instead of failing it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(OpenPlainWav(fifo), nullptr);
}

}  // namespace
