/*
 * Decodes sound files made on the spot and checks the rate, channels, samples and warnings that
 * come out, and the reasons given for refusals. Files whose exact samples matter are written by
 * WriteWav16; other codecs and containers come from the ffmpeg program. Most tests take one path:
 * make a file in m_dir, decode it whole with DecodeAll, then compare counts, levels or samples.
 * Tests of refusals build the decoder themselves, because it is the constructor that throws
 * DecodeError. The tests of standard input swap descriptor 0 and put it back before they judge the
 * result.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "AudioDecoder.h"
#include "AudioFiles.h"
#include "Printf.h"
#include "TestSupport.h"

namespace {

using hosttest::MakeTone;
using hosttest::WriteWav16;

struct Decoded {
    PcmFormat format;
    PcmOrigin origin;
    std::vector<int16_t> samples;
    std::vector<std::string> warnings;
    // The samples are interleaved, so a frame is one sample of each channel: 88200 samples in 2
    // channels are 44100 frames.
    int64_t frames() const { return static_cast<int64_t>(samples.size()) / format.channels; }
};

// Throws DecodeError, like the constructor it calls, when the file is refused.
Decoded DecodeAll(const std::string& path) {
    AudioDecoder decoder(path);
    Decoded d{decoder.Format(), decoder.Origin(), {}, {}};
    // Read adds to the samples already there and returns false at the end, so the loop needs no
    // body.
    while (decoder.Read(d.samples)) {
    }
    // Taken after the last Read, so that warnings raised while decoding are among them.
    d.warnings = decoder.TakeWarnings();
    return d;
}

// Root mean square over all samples, whatever their channel. A full sine of peak 8000 gives about
// 5657; an empty vector gives 0, as the divisor is held at 1 or more.
double Rms(const std::vector<int16_t>& samples) {
    double sum = 0;
    for (int16_t s : samples) sum += double(s) * s;
    return std::sqrt(sum / std::max<size_t>(samples.size(), 1));
}

// A plain, case-sensitive substring search; false when there are no lines.
bool AnyContains(const std::vector<std::string>& lines, const std::string& word) {
    for (const auto& line : lines)
        if (line.find(word) != std::string::npos) return true;
    return false;
}

class AudioDecoderTest : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture for each test, so names such as "a.wav" can recur between
    // cases without clashing.
    tavlotest::TempDir m_dir;
};

// One encoding to decode. The rate and channels are those of the file made; the delivered ones are
// what the decoder must report, and they differ where it mixes down, as with six channels brought
// to 2.
struct FormatCase {
    const char* name;
    const char* file;
    const char* encoder;  // ffmpeg output arguments
    // Further ffmpeg inputs beside the tone, such as the pictures of a video.
    const char* extraInputs;
    int rate;
    int channels;
    int deliveredRate;
    int deliveredChannels;
    // True for codecs that give back the very number of frames put in.
    bool exactLength;
};

class AudioDecoderFormats : public AudioDecoderTest,
                            public ::testing::WithParamInterface<FormatCase> {};

// The file holds one second of tone, so an exact codec must deliver as many frames as its rate:
// 44100 at 44100 Hz. The others may be off by 50 ms.
TEST_P(AudioDecoderFormats, DecodesToSixteenBitAtTheStreamsRate) {
    const FormatCase& c = GetParam();
    const auto path = m_dir / c.file;
    ASSERT_TRUE(MakeTone(path, 1.0, c.rate, c.channels, c.encoder, c.extraInputs));

    Decoded d = DecodeAll(path);
    EXPECT_EQ(d.format.rate, c.deliveredRate);
    EXPECT_EQ(d.format.channels, c.deliveredChannels);
    EXPECT_EQ(d.origin.sourceChannels, c.channels);
    if (c.exactLength) {
        EXPECT_EQ(d.frames(), c.deliveredRate);
    } else {
        // Lossy codecs add their priming and padding.
        EXPECT_NEAR(double(d.frames()) / d.format.rate, 1.0, 0.05);
    }
    // The same tone in every channel keeps its level through conversion and mixing.
    const double toneRms = hosttest::kTonePeak / std::sqrt(2.0);
    // A sine's RMS is its peak divided by the square root of 2. The 5 percent leaves room for
    // lossy coding and rounding, but not for a mix that adds channels up without scaling them.
    EXPECT_NEAR(Rms(d.samples), toneRms, 0.05 * toneRms) << d.origin.description;
    // GoogleTest evaluates the streamed part only when the check fails, so front() is not reached
    // on an empty list.
    EXPECT_TRUE(d.warnings.empty()) << d.warnings.front();
}

INSTANTIATE_TEST_SUITE_P(
    Files, AudioDecoderFormats,
    ::testing::Values(
        FormatCase{"wav_s16_stereo", "a.wav", "", "", 44100, 2, 44100, 2, true},
        FormatCase{"wav_u8_mono", "a.wav", "-c:a pcm_u8", "", 22050, 1, 22050, 1, true},
        FormatCase{"wav_s24", "a.wav", "-c:a pcm_s24le", "", 48000, 2, 48000, 2, true},
        FormatCase{"wav_f32", "a.wav", "-c:a pcm_f32le", "", 44100, 2, 44100, 2, true},
        FormatCase{"wav_six_channels", "a.wav", "", "", 48000, 6, 48000, 2, true},
        FormatCase{"flac", "a.flac", "", "", 44100, 2, 44100, 2, true},
        FormatCase{"mp3", "a.mp3", "", "", 44100, 2, 44100, 2, false},
        FormatCase{"aac_m4a", "a.m4a", "", "", 44100, 2, 44100, 2, false},
        FormatCase{"vorbis", "a.ogg", "-c:a libvorbis", "", 44100, 1, 44100, 1, false},
        FormatCase{"opus", "a.opus", "", "", 48000, 2, 48000, 2, false},
        FormatCase{"audio_of_a_video", "a.mkv", "-c:v mpeg4 -shortest",
                   "-f lavfi -i testsrc=d=1:s=96x64", 44100, 2, 44100, 2, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Stereo at 32000 Hz needs neither mixing nor resampling, so every sample must come back bit for
// bit.
TEST_F(AudioDecoderTest, SixteenBitPcmPassesUnchanged) {
    std::vector<int16_t> samples;
    for (int i = 0; i < 5000; ++i) {
        // Multiplying by 7919 and wrapping at 65536 scatters the left channel over the 16-bit
        // range: i = 0 gives -32768, i = 1 gives -24849 and i = 9 gives -27033.
        samples.push_back(static_cast<int16_t>((i * 7919) % 65536 - 32768));
        // The right channel counts down from 0 to -4999, unlike the left, so swapped channels
        // would show.
        samples.push_back(static_cast<int16_t>(-i));
    }
    WriteWav16(m_dir / "exact.wav", samples, 32000, 2);
    Decoded d = DecodeAll(m_dir / "exact.wav");
    EXPECT_EQ(d.samples, samples);
}

// One speaker of six sounds alone, and the flags tell on which side of the stereo mix it must be
// heard.
struct MixCase {
    const char* name;
    int loudChannel;  // of the six; the others are silent
    bool leftHears;
    bool rightHears;
};

class AudioDecoderMixing : public AudioDecoderTest,
                           public ::testing::WithParamInterface<MixCase> {};

TEST_P(AudioDecoderMixing, SixChannelsAreMixedToStereoBySpeaker) {
    const MixCase& c = GetParam();
    std::vector<int16_t> samples(6 * 4800, 0);
    // Only every sixth sample is set, starting at loudChannel; the other five channels stay at
    // zero. The sine's RMS is about 5657 before mixing.
    for (size_t f = 0; f < 4800; ++f)
        samples[f * 6 + c.loudChannel] = static_cast<int16_t>(8000 * std::sin(f * 0.05));
    WriteWav16(m_dir / "six.wav", samples, 48000, 6);

    Decoded d = DecodeAll(m_dir / "six.wav");
    ASSERT_EQ(d.format.channels, 2);
    std::vector<int16_t> left, right;
    // Takes the interleaved stereo apart, left sample first.
    for (size_t i = 0; i + 1 < d.samples.size(); i += 2) {
        left.push_back(d.samples[i]);
        right.push_back(d.samples[i + 1]);
    }
    // The threshold of 1000 lies well below the loud channel's 5657, so a speaker mixed in at
    // reduced gain still counts as heard, while one leaking faintly into the wrong side does not.
    EXPECT_EQ(Rms(left) > 1000, c.leftHears) << Rms(left);
    EXPECT_EQ(Rms(right) > 1000, c.rightHears) << Rms(right);
    // The centre belongs to both sides, which must then match sample for sample.
    if (c.leftHears && c.rightHears) {
        EXPECT_EQ(left, right);
    }
}

// WAV files without a channel mask are taken in the usual 5.1 order: FL FR FC LFE BL BR.
INSTANTIATE_TEST_SUITE_P(Speakers, AudioDecoderMixing,
                         ::testing::Values(MixCase{"front_left", 0, true, false},
                                           MixCase{"front_right", 1, false, true},
                                           MixCase{"centre", 2, true, true},
                                           MixCase{"back_left", 4, true, false},
                                           MixCase{"back_right", 5, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

class AudioDecoderManyChannels : public AudioDecoderTest,
                                 public ::testing::WithParamInterface<int> {};

// Counts of channels with no usual speaker order: even channels make the left, odd ones the
// right, each side the mean of its channels.
TEST_P(AudioDecoderManyChannels, AreMixedToStereoInPairs) {
    const int channels = GetParam();
    constexpr size_t kFrames = 4800;
    std::vector<int16_t> samples(channels * kFrames);
    double leftSum = 0, rightSum = 0;
    for (int c = 0; c < channels; ++c) {
        // Each channel holds a constant level of its own, positive on even channels and negative
        // on odd ones. A channel left out, counted twice or sent to the wrong side therefore
        // shifts a mean. The largest, -300 * 32 = -9600, still fits 16 bits.
        const int16_t level = static_cast<int16_t>(c % 2 ? -300 * (c + 1) : 200 * (c + 1));
        for (size_t f = 0; f < kFrames; ++f) samples[f * channels + c] = level;
        (c % 2 ? rightSum : leftSum) += level;
    }
    WriteWav16(m_dir / "many.wav", samples, 48000, channels);

    Decoded d = DecodeAll(m_dir / "many.wav");
    ASSERT_EQ(d.format.channels, 2);
    EXPECT_EQ(d.origin.sourceChannels, channels);
    ASSERT_EQ(d.frames(), static_cast<int64_t>(kFrames));
    // An odd count gives the left one channel more: 13 channels make 7 left and 6 right. With 12,
    // the left is 200 * 36 / 6 = 1200 and the right -300 * 42 / 6 = -2100.
    const double left = leftSum / ((channels + 1) / 2), right = rightSum / (channels / 2);
    for (size_t f = 0; f < kFrames; ++f) {
        // One step of tolerance allows for rounding of the mean.
        ASSERT_NEAR(d.samples[2 * f], left, 1.0) << "frame " << f;
        ASSERT_NEAR(d.samples[2 * f + 1], right, 1.0) << "frame " << f;
    }
}

// 13 is the odd count, where the two sides have different divisors.
INSTANTIATE_TEST_SUITE_P(Counts, AudioDecoderManyChannels, ::testing::Values(12, 13, 32),
                         [](const auto& info) { return std::to_string(info.param) + "_channels"; });

struct RateCase {
    int sourceRate;
    int deliveredRate;
};

class AudioDecoderRates : public AudioDecoderTest,
                          public ::testing::WithParamInterface<RateCase> {};

TEST_P(AudioDecoderRates, KeepsRatesTheAnalyserTakesAndResamplesOthers) {
    const RateCase& c = GetParam();
    // Half a second of sound; for 1001 Hz the division rounds down to 500 frames.
    const int frames = c.sourceRate / 2;
    std::vector<int16_t> samples(frames);
    for (int i = 0; i < frames; ++i)
        samples[i] = static_cast<int16_t>(6000 * std::sin(2 * M_PI * 100.0 * i / c.sourceRate));
    WriteWav16(m_dir / "rate.wav", samples, c.sourceRate, 1);

    Decoded d = DecodeAll(m_dir / "rate.wav");
    EXPECT_EQ(d.origin.sourceRate, c.sourceRate);
    EXPECT_EQ(d.format.rate, c.deliveredRate);
    // Resampling must keep the duration: 50000 frames at 100000 Hz become about 48000 at 96000 Hz,
    // and 500 at 1000 Hz about 4000 at 8000 Hz. Two frames of slack cover the rounding and the
    // resampler's ends.
    EXPECT_NEAR(double(d.frames()), c.deliveredRate / 2.0, 2.0);
    // The 100 Hz tone lies below half of even the lowest rate here, so resampling must leave its
    // level near 4243.
    EXPECT_NEAR(Rms(d.samples), 6000 / std::sqrt(2.0), 200);
}

// The cases sit on both sides of each limit: 1001 and 99999 Hz are kept, while 1000 Hz is raised
// to 8000 and 100000 Hz lowered to 96000.
INSTANTIATE_TEST_SUITE_P(Rates, AudioDecoderRates,
                         ::testing::Values(RateCase{44100, 44100}, RateCase{1001, 1001},
                                           RateCase{99999, 99999}, RateCase{4000, 4000},
                                           RateCase{100000, 96000}, RateCase{192000, 96000},
                                           RateCase{1000, 8000}),
                         [](const auto& info) {
                             return std::to_string(info.param.sourceRate) + "Hz";
                         });

struct FrameThreadCase {
    const char* name;
    const char* file;
    const char* encoder;
};

class AudioDecoderFrameThreads : public AudioDecoderTest,
                                 public ::testing::WithParamInterface<FrameThreadCase> {};

// Decoders with frame threads, given threads to spare, deliver what one thread delivers.
TEST_P(AudioDecoderFrameThreads, GiveTheSamplesOfOneThread) {
    const auto path = m_dir / GetParam().file;
    ASSERT_TRUE(MakeTone(path, 3.0, 44100, 2, GetParam().encoder));
    SplitOptions threads;
    threads.threads = 2;
    AudioDecoder decoder(path, nullptr, threads);
    std::vector<int16_t> samples;
    while (decoder.Read(samples)) {
    }
    // The extra thread must not have led to the file being split, or the comparison below would
    // test splitting instead of the codec's own threads.
    EXPECT_FALSE(decoder.Split().split);
    // DecodeAll opens the same file with default options and serves as the reference.
    EXPECT_TRUE(samples == DecodeAll(path).samples);
}

INSTANTIATE_TEST_SUITE_P(Codecs, AudioDecoderFrameThreads,
                         ::testing::Values(FrameThreadCase{"flac", "a.flac", ""},
                                           FrameThreadCase{"wavpack", "a.wv", ""},
                                           FrameThreadCase{"alac", "a.m4a", "-c:a alac"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioDecoderTest, TruncatedFilesDecodeWhatIsThereAndWarn) {
    for (const char* file : {"cut.wav", "cut.mp3", "cut.flac"}) {
        // The prefix goes in front so that the name keeps its extension, by which ffmpeg chooses
        // the format.
        const auto full = m_dir / (std::string("full_") + file);
        ASSERT_TRUE(MakeTone(full, 2.0, 44100, 2));
        std::filesystem::copy_file(full, m_dir / file);
        // Cutting the copy leaves the header as it was, still describing the full two seconds.
        std::filesystem::resize_file(m_dir / file, std::filesystem::file_size(full) / 2);

        // Half the bytes hold roughly half the song (less where the header takes its share).
        Decoded d = DecodeAll(m_dir / file);
        EXPECT_GT(double(d.frames()) / d.format.rate, 0.4) << file;
        EXPECT_LT(double(d.frames()) / d.format.rate, 1.6) << file;
        EXPECT_TRUE(AnyContains(d.warnings, "truncated")) << file;
    }
}

TEST_F(AudioDecoderTest, ReadsStandardInput) {
    ASSERT_TRUE(MakeTone(m_dir / "piped.flac", 1.0, 44100, 1));
    // Keeps the process's own standard input on a spare descriptor while the file takes its place
    // at 0.
    const int saved = dup(0);
    const int file = open((m_dir / "piped.flac").c_str(), O_RDONLY);
    ASSERT_GE(file, 0);
    dup2(file, 0);
    close(file);
    Decoded d = DecodeAll("-");
    // Restored before the checks, so that a failing one cannot leave later tests reading the song.
    dup2(saved, 0);
    close(saved);
    EXPECT_EQ(d.format.channels, 1);
    EXPECT_EQ(d.frames(), 44100);
}

TEST_F(AudioDecoderTest, EmptyStandardInputIsRefusedAsSuch) {
    const int saved = dup(0);
    const int empty = open("/dev/null", O_RDONLY);
    ASSERT_GE(empty, 0);
    dup2(empty, 0);
    close(empty);
    // The reason is carried out of the handler and compared only once descriptor 0 is restored. If
    // nothing is thrown it stays empty and the comparison fails.
    std::string reason;
    try {
        AudioDecoder decoder("-");
    } catch (const DecodeError& error) {
        reason = error.what();
    }
    dup2(saved, 0);
    close(saved);
    EXPECT_EQ(reason, "nothing came on standard input");
}

// Songs of ten minutes, and songs carrying a large picture, as they come: FFmpeg's cap on a
// single allocation must leave room for every buffer they need.
struct LongSongCase {
    const char* name;
    const char* file;
    const char* encoder;  // ffmpeg output arguments
    int pictureSide;      // a noise picture this many pixels square; 0: none
    double seconds;
};

class AudioDecoderLongSongs : public AudioDecoderTest,
                              public ::testing::WithParamInterface<LongSongCase> {};

// Ten minutes of 24-bit stereo at 44100 Hz are 158,760,000 bytes in the file, and 105,840,000 once
// decoded to 16 bits.
TEST_P(AudioDecoderLongSongs, DecodeWhole) {
    const LongSongCase& c = GetParam();
    const auto path = m_dir / c.file;
    // The sine source is mono; "-ac 2" below makes the stereo that the checks expect.
    std::string inputs = Printf("-f lavfi -i sine=f=440:r=44100:d=%g", c.seconds);
    std::string outputs = std::string("-ac 2 ") + c.encoder;
    if (c.pictureSide > 0) {
        // Noise does not compress: the picture is about 3 bytes a pixel.
        const auto picture = m_dir / "cover.png";
        ASSERT_TRUE(hosttest::RunFfmpeg(
            Printf("-f lavfi -i 'nullsrc=s=%dx%d,geq=random(1)*255:random(2)*255:random(3)*255' "
                   "-frames:v 1 ",
                   c.pictureSide, c.pictureSide) +
            hosttest::Quoted(picture)));
        // Guards the premise: were the picture small, the case would pass without trying a large
        // buffer. 2300 * 2300 pixels of 3 bytes are 15,870,000 bytes, well over these 10 MiB.
        ASSERT_GT(std::filesystem::file_size(picture), 10u << 20);
        inputs += " -i " + hosttest::Quoted(picture);
        // Both inputs are mapped by hand so that the picture is kept beside the sound, copied as
        // it is and marked as a cover.
        outputs += " -map 0 -map 1 -c:v copy -disposition:v attached_pic";
    }
    ASSERT_TRUE(hosttest::RunFfmpeg(inputs + " " + outputs + " " + hosttest::Quoted(path)));

    Decoded d = DecodeAll(path);
    EXPECT_EQ(d.format.rate, 44100);
    EXPECT_EQ(d.format.channels, 2);
    // Lossy codecs add their priming and padding.
    EXPECT_NEAR(double(d.frames()) / d.format.rate, c.seconds, 0.1) << d.origin.description;
    EXPECT_TRUE(d.warnings.empty()) << d.warnings.front();
}

INSTANTIATE_TEST_SUITE_P(
    Files, AudioDecoderLongSongs,
    ::testing::Values(LongSongCase{"wav_s24", "a.wav", "-c:a pcm_s24le", 0, 600},
                      LongSongCase{"flac", "a.flac", "", 0, 600},
                      LongSongCase{"mp3", "a.mp3", "", 0, 600},
                      LongSongCase{"vorbis", "a.ogg", "-c:a libvorbis", 0, 600},
                      LongSongCase{"aac_m4a", "a.m4a", "", 0, 600},
                      LongSongCase{"flac_with_a_15_mib_picture", "a.flac", "", 2300, 30},
                      LongSongCase{"mp3_with_a_15_mib_picture", "a.mp3", "-id3v2_version 3", 2300,
                                   30}),
    [](const auto& info) { return std::string(info.param.name); });

// Rates at which no audio is recorded are refused: brought to 8000 Hz, each second of a
// header's 1 Hz would become 8000 frames of song.
TEST_F(AudioDecoderTest, RatesBelowAnyAudiosAreRefused) {
    // 999 is the highest whole rate refused; 1000 Hz is taken in AudioDecoderRates.
    for (const int rate : {1, 800, 999}) {
        const auto path = m_dir / ("rate-" + std::to_string(rate) + ".wav");
        WriteWav16(path, std::vector<int16_t>(6000, 1000), rate, 1);
        try {
            AudioDecoder decoder(path);
            // ADD_FAILURE does not end the test, so the remaining rates are still tried.
            ADD_FAILURE() << rate << " Hz was taken";
        } catch (const DecodeError& error) {
            EXPECT_EQ(std::string(error.what()), "its sample rate of " + std::to_string(rate) +
                                                     " Hz is below any audio's (1000 Hz at least)");
        }
    }
}

// The name doubles as the recipe: Make chooses by it what to put at the path.
struct BadInputCase {
    const char* name;
    const char* expectedReason;
    // Stays 0 where the file opens but its content is refused.
    int systemError = 0;  // the errno a host can name the failure by, for file-system refusals
};

class AudioDecoderBadInput : public AudioDecoderTest,
                             public ::testing::WithParamInterface<BadInputCase> {
  protected:
    // "missing" matches no branch, so its path is returned with nothing there. The names carry no
    // extension, which is why the ffmpeg calls state their format with -f.
    std::filesystem::path Make(const std::string& name) {
        const auto path = m_dir / name;
        if (name == "directory") {
            std::filesystem::create_directory(path);
        } else if (name == "empty") {
            // The braces matter: with parentheses this would declare a variable called path
            // instead of creating the file.
            std::ofstream{path};
        } else if (name == "random_bytes") {
            std::ofstream out(path, std::ios::binary);
            uint32_t x = 12345;
            for (int i = 0; i < 50000; ++i) {
                // A fixed seed and unsigned arithmetic that wraps at 32 bits give the same bytes
                // on each run; the top byte of x is the one written.
                x = x * 1664525u + 1013904223u;
                out.put(static_cast<char>(x >> 24));
            }
        } else if (name == "text") {
            std::ofstream(path) << "Just some words.\nNothing to hear here.\n";
        } else if (name == "image") {
            hosttest::RunFfmpeg("-f lavfi -i testsrc=s=64x48 -frames:v 1 -f image2 -c:v png " +
                                hosttest::Quoted(path));
        } else if (name == "video_without_audio") {
            hosttest::RunFfmpeg("-f lavfi -i testsrc=d=1:s=64x48 -c:v mpeg4 -f matroska " +
                                hosttest::Quoted(path));
        }
        return path;
    }
};

TEST_P(AudioDecoderBadInput, RefusesWithItsReason) {
    const BadInputCase& c = GetParam();
    const auto path = Make(c.name);
    try {
        AudioDecoder decoder(path);
        ADD_FAILURE() << c.name << " was opened";
    } catch (const DecodeError& error) {
        // Only a part of the message is compared, so its other words may change freely.
        EXPECT_NE(std::string(error.what()).find(c.expectedReason), std::string::npos)
            << error.what();
        EXPECT_EQ(error.SystemError(), c.systemError) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, AudioDecoderBadInput,
                         ::testing::Values(BadInputCase{"missing", "no such file", ENOENT},
                                           BadInputCase{"directory", "directory", EISDIR},
                                           BadInputCase{"empty", "empty"},
                                           BadInputCase{"random_bytes", "not an audio"},
                                           BadInputCase{"text", "not an audio"},
                                           BadInputCase{"image", "no audio"},
                                           BadInputCase{"video_without_audio", "no audio"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
