// Split decoding must hand over exactly the samples and warnings of decoding on one thread,
// at every length and split, and fall back to one thread whenever a boundary cannot be proven.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "AudioDecoder.h"
#include "AudioFiles.h"
#include "TestSupport.h"

namespace {

// What one decoder gave from start to end, so that two ways of decoding the same file can be
// compared field by field.
struct Decoded {
    PcmFormat format;
    std::vector<int16_t> samples;
    std::vector<std::string> warnings;
    SplitReport split;
};

// With the default options this is the one-thread reference of the tests below. Warnings and the
// split report are taken only after the last Read, because a fallback may happen in the middle of
// the stream.
Decoded DecodeAll(const std::filesystem::path& path, const SplitOptions& options = {}) {
    AudioDecoder decoder(path, nullptr, options);
    Decoded d{decoder.Format(), {}, {}, {}};
    while (decoder.Read(d.samples)) {
    }
    d.warnings = decoder.TakeWarnings();
    d.split = decoder.Split();
    return d;
}

// A song-like mix (a kick, a chord, pink noise) whose frames differ in how much of the MP3
// bit reservoir they use.
bool MakeSong(const std::filesystem::path& path, double seconds, int rate, int channels,
              const std::string& encoder) {
    const std::string d = std::to_string(seconds);
    // The kick starts anew every half second through mod(t,0.5). Its comma carries a backslash
    // because a bare one would end the filter in ffmpeg's syntax. Both sources get the same rate
    // and length, and normalize=0 keeps amix from scaling the inputs down.
    return hosttest::RunFfmpeg(
        "-f lavfi -i \"aevalsrc=0.4*sin(2*PI*55*mod(t\\,0.5))*exp(-18*mod(t\\,0.5))+"
        "0.1*sin(2*PI*220*t)+0.1*sin(2*PI*277*t):s=" +
        std::to_string(rate) + ":d=" + d + "\" -f lavfi -i \"anoisesrc=c=pink:a=0.2:r=" +
        std::to_string(rate) + ":d=" + d + "\" -filter_complex amix=inputs=2:normalize=0 -ac " +
        std::to_string(channels) + " " + encoder + " " + hosttest::Quoted(path));
}

// The directory belongs to the fixture object, which GoogleTest builds anew for each test, so many
// cases can use the name a.mp3 without meeting each other's file.
template <class Case>
class InTempDir : public ::testing::TestWithParam<Case> {
  protected:
    tavlotest::TempDir m_dir;
};

// One song, the way to encode it and the way to split it. The encoder text goes into the ffmpeg
// command as it stands, and the file's extension selects the container.
struct SplitCase {
    const char* name;
    const char* file;
    const char* encoder;
    int rate;
    int channels;
    double seconds;
    double segmentSeconds;
    int threads;
    int64_t boundaries;  // at least this many segment starts are proven
};

using SplitDecodingTest = InTempDir<SplitCase>;

TEST_P(SplitDecodingTest, GivesTheSamplesOfOneThread) {
    const SplitCase& c = GetParam();
    const auto path = m_dir / c.file;
    ASSERT_TRUE(MakeSong(path, c.seconds, c.rate, c.channels, c.encoder));

    // The reference comes from the same encoded file, not from the generated signal, since lossy
    // codecs do not give the source samples back.
    const Decoded whole = DecodeAll(path);
    SplitOptions options;
    options.threads = c.threads;
    options.segmentSeconds = c.segmentSeconds;
    const Decoded split = DecodeAll(path, options);

    // Were the reference split too, the comparison would say nothing about one thread.
    EXPECT_FALSE(whole.split.split);
    // Without this check a decoder that quietly declined to split would pass every comparison
    // below.
    ASSERT_TRUE(split.split.split);
    EXPECT_FALSE(split.split.fellBack);
    // Every segment after the first was proven against the overlap before it.
    EXPECT_GE(split.split.boundariesProven, c.boundaries);
    EXPECT_EQ(split.format.rate, whole.format.rate);
    EXPECT_EQ(split.format.channels, whole.format.channels);
    ASSERT_EQ(split.samples.size(), whole.samples.size());
    EXPECT_TRUE(split.samples == whole.samples);
    EXPECT_EQ(split.warnings, whole.warnings);
}

// The last number is a lower bound, not the exact count: 12.3 seconds in segments of 1.0 leave
// room for more than the 6 boundaries asked of mp3_stereo. mp3_two_segments is the smallest split,
// 2.2 seconds with one boundary to prove.
INSTANTIATE_TEST_SUITE_P(
    Songs, SplitDecodingTest,
    ::testing::Values(
        SplitCase{"mp3_stereo", "a.mp3", "-c:a libmp3lame -b:a 192k", 44100, 2, 12.3, 1.0, 2, 6},
        SplitCase{"mp3_vbr_three_threads", "a.mp3", "-c:a libmp3lame -q:a 4", 44100, 2, 9.9, 0.7, 3,
                  5},
        SplitCase{"mp3_low_rate_full_reservoir", "a.mp3", "-c:a libmp3lame -b:a 32k", 22050, 1, 8.0,
                  0.6, 2, 4},
        SplitCase{"mp3_48k_mono", "a.mp3", "-c:a libmp3lame -b:a 96k", 48000, 1, 5.1, 0.5, 4, 3},
        SplitCase{"mp3_two_segments", "a.mp3", "-c:a libmp3lame", 44100, 2, 2.2, 1.0, 2, 1},
        SplitCase{"vorbis_stereo", "a.ogg", "-c:a libvorbis -q:a 5", 44100, 2, 12.3, 1.0, 2, 8},
        SplitCase{"vorbis_low_quality_three_threads", "a.ogg", "-c:a libvorbis -q:a 0", 32000, 2,
                  7.7, 0.6, 3, 6},
        SplitCase{"vorbis_mono_48k", "a.ogg", "-c:a libvorbis", 48000, 1, 4.4, 0.5, 2, 6}),
    [](const auto& info) { return std::string(info.param.name); });

// When the system has no thread to give, the workers that started decode the song, or with
// none it is decoded whole: the samples are the same, and nothing aborts.
struct ThreadsCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must differ from the other cases.
    const char* name;
    int threadsGiven;  // starts before the starter throws as std::thread does
    bool split;
};

using SplitDecodingThreads = InTempDir<ThreadsCase>;

// Three threads are asked for, but the starter grants two at most, so each case runs short of what
// the options promise.
TEST_P(SplitDecodingThreads, FewerThreadsGiveTheSameSamples) {
    const auto path = m_dir / "a.mp3";
    ASSERT_TRUE(MakeSong(path, 6.0, 44100, 2, "-c:a libmp3lame -b:a 128k"));
    const Decoded whole = DecodeAll(path);
    SplitOptions options;
    options.threads = 3;
    options.segmentSeconds = 1.0;
    int given = 0;
    // The lambda counts through a reference to `given`. That holds because DecodeAll destroys its
    // decoder before it returns, while `given` is still alive.
    options.startThread = [&](std::function<void()> work) {
        if (given == GetParam().threadsGiven)
            throw std::system_error(
                std::make_error_code(std::errc::resource_unavailable_try_again));
        // Only granted starts are counted, so once the limit is reached every further attempt
        // throws as well.
        ++given;
        return std::thread(std::move(work));
    };
    const Decoded split = DecodeAll(path, options);
    // One worker is enough to count as split; with none the song is decoded whole. Neither case is
    // a fallback, which is kept for a boundary that failed its proof.
    EXPECT_EQ(split.split.split, GetParam().split);
    EXPECT_FALSE(split.split.fellBack);
    ASSERT_EQ(split.samples.size(), whole.samples.size());
    EXPECT_TRUE(split.samples == whole.samples);
    EXPECT_EQ(split.warnings, whole.warnings);
}

INSTANTIATE_TEST_SUITE_P(Starts, SplitDecodingThreads,
                         ::testing::Values(ThreadsCase{"None", 0, false},
                                           ThreadsCase{"One", 1, true},
                                           ThreadsCase{"Two", 2, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FileCase {
    const char* name;
    const char* file;
    const char* encoder;
};

using SplitDecodingFiles = InTempDir<FileCase>;

// A boundary whose overlap differs is never delivered: the rest comes from one thread.
TEST_P(SplitDecodingFiles, FallsBackToOneThreadWhenABoundaryDiffers) {
    const auto path = m_dir / GetParam().file;
    ASSERT_TRUE(MakeSong(path, 8.0, 44100, 2, GetParam().encoder));
    const Decoded whole = DecodeAll(path);

    // 0 spoils the first boundary, before anything has been proven; 3 spoils a later one, after
    // split segments have already been accepted.
    for (const int64_t altered : {int64_t(0), int64_t(3)}) {
        SplitOptions options;
        options.threads = 2;
        options.segmentSeconds = 1.0;
        // Flipping the lowest bit of the middle sample is the smallest possible difference, so the
        // comparison has to be exact to notice it. The check for an empty overlap keeps the index
        // in range.
        options.inspectOverlap = [altered](int64_t segment, std::vector<int16_t>& overlap) {
            if (segment == altered && !overlap.empty()) overlap[overlap.size() / 2] ^= 1;
        };
        const Decoded split = DecodeAll(path, options);
        EXPECT_TRUE(split.split.fellBack) << "altered " << altered;
        // Boundaries are proven in order and the count stops at the first that differs: with 3
        // altered, boundaries 0, 1 and 2 have passed.
        EXPECT_EQ(split.split.boundariesProven, altered) << "altered " << altered;
        // At the handover to one thread no sample may be lost or delivered twice; either would
        // change the length.
        ASSERT_EQ(split.samples.size(), whole.samples.size()) << "altered " << altered;
        EXPECT_TRUE(split.samples == whole.samples) << "altered " << altered;
        EXPECT_EQ(split.warnings, whole.warnings) << "altered " << altered;
    }
}

// A file cut off in the middle ends where one thread ends, with the same warnings.
TEST_P(SplitDecodingFiles, ATruncatedFileEndsAsOnOneThread) {
    // The full song keeps the extension at the end of its name, because ffmpeg picks the container
    // from it.
    const auto full = m_dir / (std::string("full_") + GetParam().file);
    const auto path = m_dir / GetParam().file;
    ASSERT_TRUE(MakeSong(full, 8.0, 44100, 2, GetParam().encoder));
    std::filesystem::copy_file(full, path);
    // The product is taken before the division; 6 / 10 alone would be 0 in integers and leave an
    // empty file.
    std::filesystem::resize_file(path, std::filesystem::file_size(full) * 6 / 10);
    // The reference reads the cut file, not the full one, so its warnings about the damaged end
    // are the ones the split run must repeat.
    const Decoded whole = DecodeAll(path);

    SplitOptions options;
    options.threads = 3;
    options.segmentSeconds = 0.8;
    const Decoded split = DecodeAll(path, options);
    // The missing end neither prevents the split nor counts as a boundary that differs.
    EXPECT_TRUE(split.split.split);
    EXPECT_FALSE(split.split.fellBack);
    ASSERT_EQ(split.samples.size(), whole.samples.size());
    EXPECT_TRUE(split.samples == whole.samples);
    EXPECT_EQ(split.warnings, whole.warnings);
}

// Cancelling ends the reading as at the stream's end, and the decoding threads with it.
TEST_P(SplitDecodingFiles, CancellingEndsTheReadingAndItsThreads) {
    const auto path = m_dir / GetParam().file;
    ASSERT_TRUE(MakeSong(path, 8.0, 44100, 2, GetParam().encoder));
    // Declared before the decoder, which gets its address, so that it outlives the decoder and its
    // threads.
    std::atomic<bool> cancel{false};
    SplitOptions options;
    options.threads = 3;
    options.segmentSeconds = 0.8;
    std::vector<int16_t> samples;
    {
        // The inner block destroys the decoder while the cancel is set, so its threads have to end
        // with most of the song still undecoded.
        AudioDecoder decoder(path, &cancel, options);
        ASSERT_TRUE(decoder.Split().split);
        // One successful read first, so that the cancel meets a stream in progress and not one
        // that never began.
        ASSERT_TRUE(decoder.Read(samples));
        cancel = true;
        // Two more reads may still succeed after the cancel; the third fails the test, so a
        // decoder that ignores the flag does not read on to the end.
        int reads = 0;
        while (decoder.Read(samples)) ASSERT_LT(++reads, 3) << "reading goes on after the cancel";
    }
    // Eight stereo seconds at 44100 Hz are about 705,600 samples; fewer than the full decode shows
    // that the reading stopped early.
    EXPECT_LT(samples.size(), DecodeAll(path).samples.size());
}

INSTANTIATE_TEST_SUITE_P(Formats, SplitDecodingFiles,
                         ::testing::Values(FileCase{"mp3", "a.mp3", "-c:a libmp3lame"},
                                           FileCase{"vorbis", "a.ogg", "-c:a libvorbis"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Has no thread count or segment length, since the test uses the same two for all its inputs.
struct WholeCase {
    const char* name;
    const char* file;
    const char* encoder;
    int rate;
    double seconds;
};

using SplitDecodingWhole = InTempDir<WholeCase>;

// What cannot be proven cheaply is decoded whole: other codecs, songs too short for two
// segments.
TEST_P(SplitDecodingWhole, IsNotSplit) {
    // The options do ask for two threads, so staying whole is the decoder's own decision and not
    // the default.
    const WholeCase& c = GetParam();
    const auto path = m_dir / c.file;
    ASSERT_TRUE(MakeSong(path, c.seconds, c.rate, 2, c.encoder));
    SplitOptions options;
    options.threads = 2;
    options.segmentSeconds = 1.0;
    const Decoded split = DecodeAll(path, options);
    EXPECT_FALSE(split.split.split);
    EXPECT_TRUE(split.samples == DecodeAll(path).samples);
}

// 1.5 seconds do not hold two segments of 1.0, whereas the 2.2 seconds of mp3_two_segments above
// do. The empty encoder leaves ffmpeg to its default for .m4a.
INSTANTIATE_TEST_SUITE_P(Inputs, SplitDecodingWhole,
                         ::testing::Values(WholeCase{"aac", "a.m4a", "", 44100, 4.0},
                                           WholeCase{"mp3_too_short", "a.mp3", "-c:a libmp3lame",
                                                     44100, 1.5}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
