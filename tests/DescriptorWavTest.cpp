/*
 * Pins down the WAV files written for listening to beat descriptors: audio on the left channel,
 * descriptor points on the right, drawn as single impulses or, when the last argument is true, as
 * held steps. Each file goes to a temporary directory and is read back as raw bytes, as decoded
 * frames or through soxi. Where a call is expected to raise assertion reports, it runs inside
 * CaptureReports and the reports are counted by their text. Most of those tests then read the file
 * as well, since a report does not stop the writing.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "MusicEngineSupport.h"
#include "TestSupport.h"
#include "music/TavloBeatExtract.h"
#include "music/WriteStereoWav.h"
#include "music/WriteWavFile.h"
#include "platform/WideString.h"

namespace {

using enginetest::CaptureReports;
using enginetest::CountOf;
using enginetest::Le16;
using enginetest::Le32;
using enginetest::ReadStereoDump;

// The writers take a wide C string. Calling c_str() on the result directly in the argument list is
// fine, because the temporary lives until the whole call is over.
std::wstring Wide(const std::filesystem::path& p) { return Utf8ToWide(p.string()); }

// A size of 4 is read with Le32 and the other fields, all of size 2, with Le16.
struct HeaderField {
    size_t offset;
    size_t size;
    uint32_t value;
};

TEST(DescriptorWav, ByteLayoutOfA44100Dump) {
    tavlotest::TempDir dir;
    const auto path = dir / "layout.wav";
    const size_t n = 5;
    FloatSeries left = {0.0f, 0.5f, -0.5f, 1.0f, -1.0f};
    FloatSeries right = {1.0f, 0.0f, 0.25f, -1.0f, 0.0f};
    WriteStereoWav(Wide(path).c_str(), 44100, left, right);
    const std::string bytes = tavlotest::ReadFile(path);
    // The header is 12 bytes of RIFF and WAVE, 8 + 18 of format chunk and 8 of data chunk head, 46
    // in all. Five stereo frames add 20 bytes, and the RIFF size at offset 4 leaves out its own
    // first 8, giving 58.
    ASSERT_EQ(bytes.size(), 46 + 4 * n);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(8, 4), "WAVE");
    EXPECT_EQ(bytes.substr(12, 4), "fmt ");
    EXPECT_EQ(bytes.substr(38, 4), "data");
    // From offset 16 on: format chunk size, PCM tag, channels, rate, bytes per second, bytes per
    // frame, bits per sample, and the zero count of extra format bytes that makes this chunk 18
    // long instead of 16. The last row is the data size.
    const std::vector<HeaderField> table = {{4, 4, uint32_t(38 + 4 * n)},
                                            {16, 4, 18},
                                            {20, 2, 1},
                                            {22, 2, 2},
                                            {24, 4, 44100},
                                            {28, 4, 4 * 44100},
                                            {32, 2, 4},
                                            {34, 2, 16},
                                            {36, 2, 0},
                                            {42, 4, uint32_t(4 * n)}};
    for (const HeaderField& f : table) {
        const uint32_t got = f.size == 4 ? Le32(bytes, f.offset) : Le16(bytes, f.offset);
        EXPECT_EQ(got, f.value) << "at offset " << f.offset;
    }
    // Left and right alternate. Values are scaled by 32767 and cut toward zero, not rounded: 0.5
    // gives 16383.5 and so 16383, and -0.5 gives -16383.
    const std::vector<int16_t> frames = {0,    32767, 16383,  0,      -16383,
                                         8191, 32767, -32767, -32767, 0};
    for (size_t k = 0; k < frames.size(); ++k) {
        EXPECT_EQ(int16_t(Le16(bytes, 46 + 2 * k)), frames[k]) << "sample " << k;
    }
}

TEST(DescriptorWav, RealReaderOpensADumpAsSixteenBitStereo) {
    if (!enginetest::HaveSoxi()) GTEST_SKIP() << "soxi is not installed";
    tavlotest::TempDir dir;
    const auto path = dir / "reader.wav";
    const size_t n = 12345;
    FloatSeries mono(n), desc;
    // A sawtooth from -100/128 to 99/128, which stays inside the range that the writer accepts
    // without a report.
    for (size_t i = 0; i < n; ++i) mono[i] = float(int(i % 200) - 100) / 128.0f;
    TavloBeatExtract::WriteDescriptorWav(Wide(path).c_str(), 22050, mono, {0.1f, 0.3f},
                                         {0.5f, 1.0f}, true);
    EXPECT_EQ(enginetest::Soxi(path, 'r'), "22050");
    EXPECT_EQ(enginetest::Soxi(path, 'c'), "2");
    EXPECT_EQ(enginetest::Soxi(path, 'b'), "16");
    // soxi counts samples per channel, so the stereo file reports the length of the mono input.
    EXPECT_EQ(enginetest::Soxi(path, 's'), std::to_string(n));
    EXPECT_EQ(enginetest::Soxi(path, 'e'), "Signed Integer PCM");
}

TEST(DescriptorWav, ImpulsesAtTheirSamples) {
    tavlotest::TempDir dir;
    const auto path = dir / "impulses.wav";
    const FloatSeries mono(3 * 44100, 0.0f);
    TavloBeatExtract::WriteDescriptorWav(Wide(path).c_str(), 44100, mono, {1.0f, 2.5f},
                                         {0.5f, 1.0f}, false);
    const auto frames = ReadStereoDump(path);
    ASSERT_EQ(frames.right.size(), mono.size());
    for (size_t k = 0; k < frames.right.size(); ++k) {
        // A point lands on time * rate: 1.0 s is sample 44100 and 2.5 s is sample 110250, both
        // within the 132300 samples of audio.
        const int16_t expected = k == 44100 ? 16383 : k == 110250 ? 32767 : 0;
        // ASSERT rather than EXPECT, so that a shifted impulse gives one message and not one for
        // each wrong sample.
        ASSERT_EQ(frames.right[k], expected) << "sample " << k;
        ASSERT_EQ(frames.left[k], 0);
    }
}

TEST(DescriptorWav, HeldStepsEndRightAfterTheLastPoint) {
    tavlotest::TempDir dir;
    const auto path = dir / "held.wav";
    const FloatSeries mono(44100, 0.0f);
    TavloBeatExtract::WriteDescriptorWav(Wide(path).c_str(), 44100, mono, {0.0f, 0.5f},
                                         {0.25f, 0.75f}, true);
    const auto frames = ReadStereoDump(path);
    ASSERT_EQ(frames.right.size(), mono.size());
    const int16_t quarter = int16_t(0.25 * 32767.0);        // 8191
    const int16_t threeQuarters = int16_t(0.75 * 32767.0);  // 24575
    for (size_t k = 0; k < frames.right.size(); ++k) {
        // The first value is held from sample 0 until the next point at 0.5 s, sample 22050. The
        // last point has no successor to hold up to, so it fills just its own sample and zeros
        // follow from 22051.
        const int16_t expected = k < 22050 ? quarter : k == 22050 ? threeQuarters : 0;
        ASSERT_EQ(frames.right[k], expected) << "sample " << k;
    }
}

TEST(DescriptorWav, PointsAtOrBeyondTheEndAreNotDrawnButHeldUpToIt) {
    tavlotest::TempDir dir;
    const auto impulses = dir / "beyond-impulses.wav";
    const auto held = dir / "beyond-held.wav";
    const FloatSeries mono(1000, 0.0f);
    // 1000 / 10000 Hz = 0.1 s of audio; points at 0.05 s (sample 500), 0.1 s (sample 1000,
    // one past the end) and 0.2 s.
    const FloatSeries times = {0.05f, 0.1f, 0.2f};
    const FloatSeries values = {0.5f, 1.0f, 0.25f};
    TavloBeatExtract::WriteDescriptorWav(Wide(impulses).c_str(), 10000, mono, times, values, false);
    TavloBeatExtract::WriteDescriptorWav(Wide(held).c_str(), 10000, mono, times, values, true);
    const auto i = ReadStereoDump(impulses);
    const auto h = ReadStereoDump(held);
    ASSERT_EQ(i.right.size(), 1000u);
    ASSERT_EQ(h.right.size(), 1000u);
    for (size_t k = 0; k < 1000; ++k) {
        ASSERT_EQ(i.right[k], k == 500 ? 16383 : 0) << k;
        // The point at sample 500 is not the last one, so its value is held toward the next point,
        // and that lies past the end. The step therefore runs through sample 999 instead of
        // stopping after one sample.
        ASSERT_EQ(h.right[k], k >= 500 ? 16383 : 0) << k;
    }
}

TEST(DescriptorWav, NegativeTimesAreNotDrawnButHeldFromTheStart) {
    tavlotest::TempDir dir;
    const auto path = dir / "negative.wav";
    const FloatSeries mono(100, 0.0f);
    // At 4096 Hz, -0.001 s lies before the first sample and 1/128 s is sample 32 exactly.
    TavloBeatExtract::WriteDescriptorWav(Wide(path).c_str(), 4096, mono, {-0.001f, 0.0078125f},
                                         {1.0f, 0.5f}, true);
    const auto frames = ReadStereoDump(path);
    ASSERT_EQ(frames.right.size(), 100u);
    for (size_t k = 0; k < 100; ++k) {
        // The first point falls at -0.001 * 4096, about sample -4, yet its value fills samples 0
        // to 31. The second is the last point, so it fills sample 32 alone. Both 4096 and 1/128
        // are powers of two, so no float rounding can move that boundary.
        const int16_t expected = k < 32 ? 32767 : k == 32 ? 16383 : 0;
        ASSERT_EQ(frames.right[k], expected) << k;
    }
}

TEST(DescriptorWav, OutOfRangeValuesAreReportedAndClamped) {
    tavlotest::ScopedDriveC drive;
    tavlotest::TempDir dir;
    const auto path = dir / "clamp.wav";
    const std::string out = CaptureReports(drive, [&] {
        // One value too high on the left and one too low on the right, so that each channel trips
        // a different check.
        WriteStereoWav(Wide(path).c_str(), 44100, {1.5f, 0.0f}, {0.0f, -2.0f});
    });
    EXPECT_EQ(CountOf(out, "ASSERT FAILED: (left[k] <= 1.0f)"), 1) << out;
    EXPECT_EQ(CountOf(out, "ASSERT FAILED: (right[k] >= -1.0f)"), 1) << out;
    // The total rules out further reports beyond the two named above.
    EXPECT_EQ(CountOf(out, "ASSERT FAILED"), 2) << out;
    const auto frames = ReadStereoDump(path);
    ASSERT_EQ(frames.left.size(), 2u);
    EXPECT_EQ(frames.left[0], 32767);
    // The negative limit is -32767 and not -32768, because -1.0 is scaled by the same 32767 as
    // 1.0.
    EXPECT_EQ(frames.right[1], -32767);
}

TEST(DescriptorWav, LeftChannelIsTheAudioRequantised) {
    tavlotest::TempDir dir;
    const auto path = dir / "requantised.wav";
    const std::vector<int16_t> input = {32767, -32768, 1, -1, 16384, 100};
    FloatSeries mono;
    for (int16_t s : input) mono.push_back(float(s) / 32768.0f);
    TavloBeatExtract::WriteDescriptorWav(Wide(path).c_str(), 8000, mono, {}, {}, false);
    const auto frames = ReadStereoDump(path);
    ASSERT_EQ(frames.left.size(), input.size());
    for (size_t k = 0; k < input.size(); ++k) {
        // Reading divides by 32768 and writing multiplies by 32767, so most values lose a little
        // and are cut toward zero: 16384 becomes 16383, 100 becomes 99, and 1 and -1 become 0. The
        // integer division truncates the same way.
        const int expected = input[k] == -32768 ? -32767 : int(input[k] * 32767LL / 32768);
        EXPECT_EQ(frames.left[k], expected) << input[k];
    }
    // A literal check beside the formula: even full scale comes back one step lower.
    EXPECT_EQ(frames.left[0], 32766);
}

TEST(DescriptorWav, EmptyAudioGivesAnEmptyDataChunk) {
    tavlotest::ScopedDriveC drive;
    tavlotest::TempDir dir;
    const auto path = dir / "empty.wav";
    const std::string out = CaptureReports(drive, [&] {
        // The descriptor point at 0.0 s would be sample 0, which is already past the end of empty
        // audio, so it is dropped without a report.
        TavloBeatExtract::WriteDescriptorWav(Wide(path).c_str(), 44100, {}, {0.0f}, {1.0f}, false);
    });
    EXPECT_EQ(out, "");
    const std::string bytes = tavlotest::ReadFile(path);
    ASSERT_EQ(bytes.size(), 46u);
    // With no data the RIFF size is the bare header less its first 8 bytes, 46 - 8 = 38.
    EXPECT_EQ(Le32(bytes, 4), 38u);
    EXPECT_EQ(Le32(bytes, 42), 0u);
}

TEST(DescriptorWav, UnequalChannelsAreReportedAndCutToTheShorter) {
    tavlotest::ScopedDriveC drive;
    tavlotest::TempDir dir;
    const auto path = dir / "unequal.wav";
    const std::string out = CaptureReports(drive, [&] {
        WriteStereoWav(Wide(path).c_str(), 44100, {0.5f, 0.5f, 0.5f}, {1.0f});
    });
    EXPECT_EQ(CountOf(out, "ASSERT FAILED: (left.size() == right.size())"), 1) << out;
    const auto frames = ReadStereoDump(path);
    // Three left samples against one right sample leave a single frame, so no channel is read past
    // its end or padded.
    ASSERT_EQ(frames.left.size(), 1u);
    EXPECT_EQ(frames.right[0], 32767);
}

TEST(DescriptorWav, UnequalDescriptorSeriesAreReported) {
    tavlotest::ScopedDriveC drive;
    tavlotest::TempDir dir;
    const auto path = dir / "desc.wav";
    const std::string out = CaptureReports(drive, [&] {
        TavloBeatExtract::WriteDescriptorWav(Wide(path).c_str(), 44100, FloatSeries(10, 0.0f),
                                             {0.0f, 0.0001f}, {1.0f}, false);
    });
    EXPECT_EQ(CountOf(out, "ASSERT FAILED: (descTime.size() == descValue.size())"), 1) << out;
    const auto frames = ReadStereoDump(path);
    ASSERT_EQ(frames.right.size(), 10u);
    EXPECT_EQ(frames.right[0], 32767);
    // The second time, 0.0001 * 44100 = 4.41, would fall on sample 4, but it has no value to go
    // with it, so nothing is drawn there.
    EXPECT_EQ(frames.right[4], 0);
}

TEST(DescriptorWav, LowRateIsReportedAndWrittenAllTheSame) {
    tavlotest::ScopedDriveC drive;
    tavlotest::TempDir dir;
    const auto path = dir / "low.wav";
    const std::string out =
        CaptureReports(drive, [&] { WriteStereoWav(Wide(path).c_str(), 1500, {0.0f}, {0.0f}); });
    EXPECT_EQ(CountOf(out, "ASSERT FAILED: (sampleRate > 2000 && sampleRate < 100000)"), 1) << out;
    const std::string bytes = tavlotest::ReadFile(path);
    // The rate only triggers the report. The file still holds its one frame, 46 + 4 bytes, and the
    // header carries the rate as given, with 1500 * 4 = 6000 bytes per second.
    ASSERT_EQ(bytes.size(), 50u);
    EXPECT_EQ(Le32(bytes, 24), 1500u);
    EXPECT_EQ(Le32(bytes, 28), 6000u);
}

TEST(DescriptorWav, FailedOpenIsReportedAndNothingElse) {
    tavlotest::ScopedDriveC drive;
    const std::string out = CaptureReports(drive, [&] {
        const int16_t data[2] = {0, 0};
        // The directory does not exist, so the file cannot be created.
        WriteWavFile(L"C:\\NoSuchDirectory\\x.wav", 2, 44100, 16, 1, data);
    });
    EXPECT_EQ(CountOf(out, "ASSERT FAILED: (hmmio != NULL)"), 1) << out;
    // The total of one shows that the writer gives up after the failed open instead of raising
    // more reports on a null handle.
    EXPECT_EQ(CountOf(out, "ASSERT FAILED"), 1) << out;
}

// RIFF chunks start on even offsets, so three data bytes are followed by a zero. The pad counts
// toward the RIFF size, 50 - 8 = 42, but not toward the data size, which stays 3.
TEST(DescriptorWav, OddDataChunkGetsAPadByte) {
    tavlotest::TempDir dir;
    const auto path = dir / "odd.wav";
    const unsigned char data[3] = {1, 2, 3};
    WriteWavFile(Wide(path).c_str(), 1, 8000, 8, 3, data);
    const std::string bytes = tavlotest::ReadFile(path);
    ASSERT_EQ(bytes.size(), 46u + 3u + 1u);
    EXPECT_EQ(Le32(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(Le32(bytes, 42), 3u);
    EXPECT_EQ(Le16(bytes, 32), 1u);
    EXPECT_EQ(Le32(bytes, 28), 8000u);
    EXPECT_EQ(bytes[49], '\0');
}

// Passes several bad arguments at once and expects each named check to report, so one failing
// check must not keep the next from running. The 12 bits are above zero but not a multiple of 8,
// which tests the second half of that condition.
TEST(DescriptorWav, WriterChecksItsArguments) {
    tavlotest::ScopedDriveC drive;
    tavlotest::TempDir dir;
    const auto path = dir / "args.wav";
    const std::string out =
        CaptureReports(drive, [&] { WriteWavFile(Wide(path).c_str(), 0, 0, 12, 0, nullptr); });
    EXPECT_EQ(CountOf(out, "ASSERT FAILED: (numChannels > 0)"), 1) << out;
    EXPECT_EQ(CountOf(out, "ASSERT FAILED: (sampleRate > 0)"), 1) << out;
    EXPECT_EQ(CountOf(out, "ASSERT FAILED: (bitsPerSample > 0 && bitsPerSample % 8 == 0)"), 1)
        << out;
    EXPECT_EQ(CountOf(out, "ASSERT FAILED: (sampleData != NULL)"), 1) << out;
}

}  // namespace
