/*
 * Tests what the engine reports at the end of a stream: tempo, cut and flash hints, loudness,
 * sample range and packet means. Most tests follow one path: Init with a rate, Feed the samples in
 * packets, then read the whole outcome through AnalyseSongRecord. Where a test depends on the
 * reports or the debug directory, a ScopedDriveC stands in for the drive and CaptureReports
 * collects the text. The dump tests depend on order, because the DescriptorWavs directory has to
 * exist before the packets arrive for the dumps to contain audio.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "AnalyseSongRecord.h"
#include "DemoSong.h"
#include "MusicEngineSupport.h"
#include "TestSupport.h"
#include "music/EstimateTempo.h"
#include "music/ExtractHints.h"
#include "music/ExtractLoudness.h"
#include "music/TavloBeatExtract.h"

namespace {

using enginetest::CaptureReports;
using enginetest::CountOf;

// The project's song generator, mono: a drum-like hit on every beat, high clicks between the
// beats, a quiet tone under them.
std::vector<int16_t> Song(int rate, double seconds, double beatSeconds, uint32_t seed = 7) {
    // The generator wants beats per minute, so a beat of 0.5 s becomes 60 / 0.5 = 120.
    return GenerateDemoSong({seconds, 60.0 / beatSeconds, rate, 1, seed});
}

// Feeds samples in packets of packetSize.
void Feed(TavloBeatExtract& engine, const std::vector<int16_t>& samples, size_t packetSize = 4096) {
    // The last packet takes what is left: 441000 samples in packets of 4096 make 107 full ones and
    // one of 2728. An empty vector feeds no packet at all.
    for (size_t at = 0; at < samples.size(); at += packetSize) {
        const size_t end = std::min(samples.size(), at + packetSize);
        engine.ProcessPacket(SamplePacket(samples.begin() + at, samples.begin() + end));
    }
}

// The record expected for a stream with a single sample value: hints of full strength at the start
// and the end, loudness zero at both, and the sample itself as both ends of the range. The
// comparison is exact, because these are fixed values and not computed ones.
void ExpectSilentDefaults(const MusicAnalysisData& r, float songDuration, int16_t sample) {
    MusicAnalysisData defaults;
    defaults.tempo = 0.0f;
    defaults.cutHints = {{0.0f, songDuration}, {1.0f, 1.0f}};
    defaults.flashHints = {{0.0f, songDuration}, {1.0f, 1.0f}};
    defaults.loudness = {{0.0f, songDuration}, {0.0f, 0.0f}};
    defaults.sampleMin = sample;
    defaults.sampleMax = sample;
    defaults.meanPacketMean = 0.0;
    defaults.meanPacketVar = 0.0;
    EXPECT_EQ(r, defaults);
}

// The where text names the case in each message. The ASSERT in the loop leaves only this function,
// so after a value that is not finite the size checks are skipped but the calling test goes on.
void ExpectFinite(const MusicAnalysisData& r, const std::string& where) {
    EXPECT_TRUE(std::isfinite(r.tempo)) << where;
    EXPECT_TRUE(std::isfinite(r.meanPacketMean)) << where;
    EXPECT_TRUE(std::isfinite(r.meanPacketVar)) << where;
    const FloatSeries* all[] = {&r.cutHints.time,    &r.cutHints.value, &r.flashHints.time,
                                &r.flashHints.value, &r.loudness.time,  &r.loudness.value};
    for (const FloatSeries* s : all) {
        for (float v : *s) ASSERT_TRUE(std::isfinite(v)) << where;
    }
    EXPECT_EQ(r.cutHints.time.size(), r.cutHints.value.size()) << where;
    EXPECT_EQ(r.flashHints.time.size(), r.flashHints.value.size()) << where;
    EXPECT_EQ(r.loudness.time.size(), r.loudness.value.size()) << where;
}

// The sample is repeated for the whole stream; the name becomes the suffix of the test's name.
struct SilentCase {
    const char* name;
    int16_t sample;
};

class SilentInput : public ::testing::TestWithParam<SilentCase> {};

// The dump directory is created up front, so finding it empty at the end shows that the silent
// path writes no dump, rather than that there was nowhere to write one.
TEST_P(SilentInput, GivesTheDefaultsAndNoDump) {
    const SilentCase& c = GetParam();
    tavlotest::ScopedDriveC drive;
    const auto dumpDir = drive.debugDir() / "DescriptorWavs";
    std::filesystem::create_directories(dumpDir);
    TavloBeatExtract engine;
    engine.Init(44100.0f);
    // 441000 samples at 44100 Hz are the 10 seconds passed as the song's duration below.
    Feed(engine, std::vector<int16_t>(441000, c.sample));
    MusicAnalysisData r;
    const std::string out = CaptureReports(drive, [&] { r = AnalyseSongRecord(engine, 10.0f); });
    const std::string details = "Audio file is silent!  m_sampleMin = " + std::to_string(c.sample) +
                                ", m_sampleMax = " + std::to_string(c.sample);
    EXPECT_EQ(CountOf(out, "ASSERT FAILED: (m_sampleMin != m_sampleMax)"), 1) << out;
    EXPECT_EQ(CountOf(out, details), 1) << out;
    // Together with the count of the specific assertion above, this shows that no other assertion
    // was reported.
    EXPECT_EQ(CountOf(out, "ASSERT FAILED"), 1) << out;
    ExpectSilentDefaults(r, 10.0f, c.sample);
    EXPECT_TRUE(std::filesystem::is_empty(dumpDir));
}

INSTANTIATE_TEST_SUITE_P(Samples, SilentInput,
                         ::testing::Values(SilentCase{"Zero", 0}, SilentCase{"Hundred", 100}),
                         [](const auto& info) { return std::string(info.param.name); });

// Without packets the results match those for silence, but nothing is reported, and the sample
// range stays at its starting values.
TEST(AnalyseSong, NoPacketSinceInitGivesTheSilentDefaults) {
    tavlotest::ScopedDriveC drive;
    TavloBeatExtract engine;
    engine.Init(44100.0f);
    MusicAnalysisData r;
    const std::string out = CaptureReports(drive, [&] { r = AnalyseSongRecord(engine, 3.0f); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(r.tempo, 0.0f);
    EXPECT_EQ(r.cutHints.time, (FloatSeries{0.0f, 3.0f}));
    EXPECT_EQ(r.cutHints.value, (FloatSeries{1.0f, 1.0f}));
    EXPECT_EQ(r.flashHints.time, (FloatSeries{0.0f, 3.0f}));
    EXPECT_EQ(r.loudness.value, (FloatSeries{0.0f, 0.0f}));
    EXPECT_EQ(r.meanPacketMean, 0.0);
    EXPECT_EQ(r.meanPacketVar, 0.0);
    // The range starts inverted, the minimum at the largest int16 and the maximum at the smallest,
    // so the first sample of a stream would replace both. This is why ExpectSilentDefaults, which
    // expects one sample for both, does not fit here.
    EXPECT_EQ(r.sampleMin, 32767);
    EXPECT_EQ(r.sampleMax, -32768);
    ExpectFinite(r, "no packet");
}

// One sample of 1 among 88200 makes the minimum and maximum differ, which is enough to leave the
// silent path: the tempo is then an estimate between 70 and 140 instead of the default 0.
TEST(AnalyseSong, OneDifferentSampleIsAnalysedInFull) {
    TavloBeatExtract engine;
    engine.Init(44100.0f);
    std::vector<int16_t> samples(44100 * 2, 0);
    samples[30000] = 1;
    Feed(engine, samples);
    const MusicAnalysisData r = AnalyseSongRecord(engine, 2.0f);
    EXPECT_GE(r.tempo, 70.0f);
    EXPECT_LE(r.tempo, 140.0f);
    EXPECT_EQ(r.sampleMin, 0);
    EXPECT_EQ(r.sampleMax, 1);
    EXPECT_EQ(r.loudness.time.size(), 4u);  // ceil(200 envelope values / 50)
    ExpectFinite(r, "one sample");
}

// The expected means are (1 + 2 + 6) / 3 = 3 and (0.5 + 0.5 + 2) / 3 = 1. Weighting by length
// would give (8 + 8 + 48) / 20 = 3.2 for the first, so the check tells the two apart. The
// variances divide by the number of samples: the second packet has squared deviations 1, 0, 0, 1,
// hence 2 / 4 = 0.5.
TEST(AnalyseSong, MeansOfThePerPacketFigures) {
    // Packets of different lengths: every packet counts once.
    TavloBeatExtract exact;
    exact.Init(44100.0f);
    exact.ProcessPacket({0, 0, 2, 2, 1, 1, 1, 1});  // mean 1, variance 0.5
    exact.ProcessPacket({1, 2, 2, 3});              // mean 2, variance 0.5
    exact.ProcessPacket({4, 4, 8, 8, 6, 6, 6, 6});  // mean 6, variance 2
    // Checked first, so that a wrong figure for a packet is not mistaken for a wrong mean.
    ASSERT_EQ(exact.packetMean(), (DoubleSeries{1.0, 2.0, 6.0}));
    ASSERT_EQ(exact.packetVar(), (DoubleSeries{0.5, 0.5, 2.0}));
    const MusicAnalysisData r = AnalyseSongRecord(exact, 0.1f);
    EXPECT_DOUBLE_EQ(r.meanPacketMean, 3.0);
    EXPECT_DOUBLE_EQ(r.meanPacketVar, 1.0);
    EXPECT_EQ(r.sampleMin, 0);
    EXPECT_EQ(r.sampleMax, 8);
    ExpectFinite(r, "packet means");
}

// A generated song whose cut hints are known; the closing hint depends on where the song ends
// relative to the last detected hint.
class ClosingHint : public ::testing::Test {
  protected:
    // Probes the engine with a duration of 1000 s, far beyond the 10 s song, so that a closing
    // hint is sure to follow the detected ones. The analysis leaves the engine unchanged, so the
    // tests can run it again with durations of their own. At least two hints are needed: one
    // detected and the closing one.
    void SetUp() override {
        m_engine.Init(44100.0f);
        Feed(m_engine, Song(44100, 10.0, 1.0));
        const MusicAnalysisData probe = AnalyseSongRecord(m_engine, 1000.0f);
        ASSERT_GE(probe.cutHints.time.size(), 2u);
        // The probe's own closing hint is the last; the detected one comes before it.
        m_lastDetected = probe.cutHints.time[probe.cutHints.time.size() - 2];
        // All the hints except the closing one, which is what a run without a closing hint should
        // return.
        m_detected = FloatSeries(probe.cutHints.time.begin(), probe.cutHints.time.end() - 1);
    }
    TavloBeatExtract m_engine;
    float m_lastDetected = 0.0f;
    FloatSeries m_detected;
};

// The normal case: the song ends after the last detected hint, so exactly one hint of strength 1
// is added at the song's end and nothing is reported.
TEST_F(ClosingHint, AppendedHalfASecondAfterTheLastHint) {
    const float songDuration = m_lastDetected + 0.5f;
    tavlotest::ScopedDriveC drive;
    MusicAnalysisData r;
    const std::string out =
        CaptureReports(drive, [&] { r = AnalyseSongRecord(m_engine, songDuration); });
    EXPECT_EQ(CountOf(out, "ASSERT FAILED"), 0) << out;
    ASSERT_EQ(r.cutHints.time.size(), m_detected.size() + 1);
    EXPECT_EQ(r.cutHints.time.back(), songDuration);
    EXPECT_EQ(r.cutHints.value.back(), 1.0f);
}

TEST_F(ClosingHint, NotAppendedAtOrBeforeTheLastHint) {
    // The end has to be strictly later than the last hint, so equality is tried as well as a
    // quarter of a second before it. Both report the assertion once and leave the detected hints
    // as they were.
    for (float songDuration : {m_lastDetected, m_lastDetected - 0.25f}) {
        tavlotest::ScopedDriveC drive;
        MusicAnalysisData r;
        const std::string out =
            CaptureReports(drive, [&] { r = AnalyseSongRecord(m_engine, songDuration); });
        EXPECT_EQ(CountOf(out, "ASSERT FAILED: (songDuration > cutHintTime[numCutHints-1])"), 1)
            << out;
        EXPECT_EQ(r.cutHints.time, m_detected);
    }
}

// With no last hint to compare against, a duration of 0.5 still yields the closing hint, while a
// duration of 0 yields no hint at all.
TEST(AnalyseSong, NoDetectedHintLeavesOnlyTheClosingHint) {
    // One envelope value: nothing to pick.
    TavloBeatExtract engine;
    engine.Init(44100.0f);
    engine.ProcessPacket({0, 5, -5});
    const MusicAnalysisData withEnd = AnalyseSongRecord(engine, 0.5f);
    EXPECT_EQ(withEnd.cutHints.time, (FloatSeries{0.5f}));
    EXPECT_EQ(withEnd.cutHints.value, (FloatSeries{1.0f}));
    ExpectFinite(withEnd, "no hint");
    const MusicAnalysisData noEnd = AnalyseSongRecord(engine, 0.0f);
    EXPECT_TRUE(noEnd.cutHints.time.empty());
    EXPECT_TRUE(noEnd.cutHints.value.empty());
}

TEST(AnalyseSong, DumpsWhileTheDirectoryExists) {
    tavlotest::ScopedDriveC drive;
    const auto dumpDir = drive.debugDir() / "DescriptorWavs";
    // Must come before Feed. The engine keeps the audio for the left channel while packets arrive,
    // and only if the directory is there.
    std::filesystem::create_directories(dumpDir);
    const std::vector<int16_t> samples = Song(44100, 3.0, 0.5);
    TavloBeatExtract engine;
    engine.Init(44100.0f);
    Feed(engine, samples, 1000);
    const MusicAnalysisData r = AnalyseSongRecord(engine, 3.0f);
    for (const char* name : {"CutHints.wav", "FlashHints.wav", "Loudness.wav"}) {
        const auto path = dumpDir / name;
        ASSERT_TRUE(std::filesystem::exists(path)) << name;
        // A 46-byte header, then 4 bytes per frame for two 16-bit channels: 132300 samples give
        // 529246 bytes.
        EXPECT_EQ(std::filesystem::file_size(path), 46 + 4 * samples.size()) << name;
        const auto frames = enginetest::ReadStereoDump(path);
        ASSERT_EQ(frames.left.size(), samples.size());
        for (size_t k = 0; k < samples.size(); k += 997) {
            // The left channel is the input after a trip through float, with different factors
            // each way and truncation at the end: 16384 becomes 0.5, then 16383.5, then 16383.
            // Checking every 997th sample keeps the loop short.
            ASSERT_EQ(frames.left[k], int16_t(double(samples[k] / 32768.0f) * 32767.0)) << k;
        }
        // An independent reading of the header, made only on machines where the tool is present.
        if (enginetest::HaveSoxi()) {
            EXPECT_EQ(enginetest::Soxi(path, 'r'), "44100");
            EXPECT_EQ(enginetest::Soxi(path, 'c'), "2");
            EXPECT_EQ(enginetest::Soxi(path, 'b'), "16");
            EXPECT_EQ(enginetest::Soxi(path, 's'), std::to_string(samples.size()));
        }
    }
    // Cut hints as impulses: one non-zero right sample per drawn hint (the closing hint at
    // the song's end lies past the last sample).
    const auto cuts = enginetest::ReadStereoDump(dumpDir / "CutHints.wav");
    size_t impulses = 0;
    // The comparison counts as 1 or 0, so this adds up the non-zero samples whatever their height
    // or sign.
    for (int16_t v : cuts.right) impulses += v != 0;
    EXPECT_EQ(impulses, r.cutHints.time.size() - 1);
}

// 1500 Hz is accepted by the engine but lies below the range the dump code asserts. The three
// reports match the three files, and each file is still written in full.
TEST(AnalyseSong, LowRateDumpsAreReportedAndWrittenAtThatRate) {
    tavlotest::ScopedDriveC drive;
    const auto dumpDir = drive.debugDir() / "DescriptorWavs";
    std::filesystem::create_directories(dumpDir);
    TavloBeatExtract engine;
    engine.Init(1500.0f);
    const std::vector<int16_t> samples = Song(1500, 2.0, 0.5);
    Feed(engine, samples, 100);
    const std::string out = CaptureReports(drive, [&] { AnalyseSongRecord(engine, 2.0f); });
    EXPECT_EQ(CountOf(out, "ASSERT FAILED: (sampleRate > 2000 && sampleRate < 100000)"), 3) << out;
    for (const char* name : {"CutHints.wav", "FlashHints.wav", "Loudness.wav"}) {
        const std::string bytes = tavlotest::ReadFile(dumpDir / name);
        ASSERT_EQ(bytes.size(), 46 + 4 * samples.size()) << name;
        // Bytes 24 to 27 of a WAV header hold the sample rate in little-endian order.
        EXPECT_EQ(enginetest::Le32(bytes, 24), 1500u) << name;
    }
}

// The debug directory exists but DescriptorWavs does not. The engine must neither create it nor
// put its files in the parent.
TEST(AnalyseSong, NoDumpWithoutTheDirectory) {
    tavlotest::ScopedDriveC drive;
    drive.CreateDebugDir();
    TavloBeatExtract engine;
    engine.Init(44100.0f);
    Feed(engine, Song(44100, 1.0, 0.5));
    AnalyseSongRecord(engine, 1.0f);
    EXPECT_FALSE(std::filesystem::exists(drive.debugDir() / "DescriptorWavs"));
    EXPECT_TRUE(std::filesystem::is_empty(drive.debugDir()));
}

// The packets came while there was no directory, so no audio was kept. The missing audio is
// reported once, and the loudness file is a bare 46-byte header without frames.
TEST(AnalyseSong, DirectoryCreatedAfterTheLastPacketIsReported) {
    tavlotest::ScopedDriveC drive;
    TavloBeatExtract engine;
    engine.Init(44100.0f);
    Feed(engine, Song(44100, 1.0, 0.5));
    std::filesystem::create_directories(drive.debugDir() / "DescriptorWavs");
    const std::string out = CaptureReports(drive, [&] { AnalyseSongRecord(engine, 1.0f); });
    EXPECT_EQ(CountOf(out, "ASSERT FAILED: (m_monoAudio.size() > 0)"), 1) << out;
    EXPECT_EQ(std::filesystem::file_size(drive.debugDir() / "DescriptorWavs" / "Loudness.wav"),
              46u);
}

// Every result is a number at every accepted rate, including the lowest ones where the
// high-pass envelope is empty of energy.
class EveryRate : public ::testing::TestWithParam<int> {};

TEST_P(EveryRate, NoResultIsNaNOrInfinite) {
    const int rate = GetParam();
    TavloBeatExtract engine;
    engine.Init(float(rate));
    // The rate doubles as the seed, so each rate gets its own song, the same on every run.
    const std::vector<int16_t> samples = Song(rate, 4.0, 0.5, rate);
    Feed(engine, samples, 777);
    // The duration comes from the number of samples fed, so it agrees with the stream at each
    // rate.
    const MusicAnalysisData r = AnalyseSongRecord(engine, float(samples.size()) / float(rate));
    ExpectFinite(r, std::to_string(rate) + " Hz");
    EXPECT_GE(r.tempo, 70.0f);
    EXPECT_LE(r.tempo, 140.0f);
    // A hint has to have some strength, so zero is excluded here and for the flash hints, whereas
    // loudness may be zero.
    for (float v : r.cutHints.value) EXPECT_TRUE(v > 0.0f && v <= 1.0f) << v;
    for (float v : r.flashHints.value) EXPECT_TRUE(v > 0.0f && v <= 1.0f) << v;
    for (float v : r.loudness.value) EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << v;
    // An empty list also shows that flash hints get no closing hint, unlike cut hints. The rate
    // list has 16000 and 16001 to run both sides of this limit.
    if (rate <= 16000) {
        EXPECT_TRUE(r.flashHints.time.empty()) << rate;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, EveryRate,
                         ::testing::Values(1001, 1500, 2000, 4000, 8000, 11025, 16000, 16001, 22050,
                                           32000, 44100, 48000, 88200, 96000, 99999));

// Twenty seconds at two beats a second hold 40 beats, so asking for 30 hints leaves room for some
// beats to be missed.
TEST(AnalyseSong, EndToEndSongAt120BeatsPerMinute) {
    const int rate = 44100;
    const double beat = 0.5;  // 120 BPM
    const std::vector<int16_t> samples = Song(rate, 20.0, beat);
    TavloBeatExtract engine;
    engine.Init(float(rate));
    Feed(engine, samples, 4410);
    const MusicAnalysisData r = AnalyseSongRecord(engine, 20.0f);
    EXPECT_NEAR(r.tempo, 120.0f, 2.0f);
    // Every detected cut hint lies on a beat (within the hit and the smoothing delay).
    ASSERT_GE(r.cutHints.time.size(), 30u);
    // The bound leaves out the closing hint, which marks the song's end and is checked on its own
    // below.
    for (size_t k = 0; k + 1 < r.cutHints.time.size(); ++k) {
        // The position within the beat: a hint at 10.08 s gives 0.08 and passes, one at 9.99 s
        // gives 0.49 and passes as slightly early, and one at 10.3 s gives 0.3 and fails.
        const double phase = std::fmod(double(r.cutHints.time[k]), beat);
        EXPECT_TRUE(phase < 0.15 || phase > beat - 0.02) << r.cutHints.time[k];
    }
    EXPECT_EQ(r.cutHints.time.back(), 20.0f);
    EXPECT_GT(r.meanPacketVar, 0.0);
}

// Each descriptor is derived from its own series: the tempo from the first difference of the
// wide-band envelope, the cut hints (then closed at the song's end) from the wide-band envelope,
// the flash hints from the high-pass envelope, and the loudness from the wide-band envelope
// itself, all at the envelope rate.
TEST(AnalyseSong, EachDescriptorComesFromItsOwnSeries) {
    const float songDuration = 12.0f;
    TavloBeatExtract engine;
    engine.Init(22050.0f);
    // Noise whose level changes at random every 0.1 s: no period that the wide-band envelope
    // and its difference would share.
    std::vector<int16_t> samples = enginetest::Noise(22050 * 12, 1, 12000);
    const std::vector<int16_t> gains = enginetest::Noise(120, 101, 100);
    for (size_t i = 0; i < samples.size(); ++i) {
        // Each gain covers 2205 samples, 0.1 s at this rate, so 120 gains span the 12 seconds. A
        // gain of -100 silences its stretch, 0 halves it and 100 leaves it as it is. The product
        // comes before the division, since (gain + 100) / 200 alone would be cut to 0 or 1.
        samples[i] = int16_t(samples[i] * (gains[i / 2205] + 100) / 200);
    }
    Feed(engine, samples, 2000);
    const float envFS = engine.envFS();
    const FloatSeries& wideBand = engine.envelope().wideBandEnv();
    const FloatSeries& highPass = engine.envelope().highPassEnv();
    // As long as the envelope, with 0 in the first place because that value has no predecessor.
    FloatSeries difference(wideBand.size(), 0.0f);
    for (size_t i = 1; i < wideBand.size(); ++i) {
        // Subtracted in double and rounded once to float. The tempo is compared exactly below, so
        // the rounding has to match the engine's.
        difference[i] = float(double(wideBand[i]) - double(wideBand[i - 1]));
    }

    FloatSeries cutTime, cutValue, flashTime, flashValue, loudnessTime, loudnessValue;
    ExtractHints(wideBand, envFS, cutTime, cutValue);
    ExtractHints(highPass, envFS, flashTime, flashValue);
    ExtractLoudness(wideBand, envFS, loudnessTime, loudnessValue);
    ASSERT_FALSE(cutTime.empty());
    // If the last detected hint were not before the song's end, no closing hint would be added and
    // the expectation built below would be wrong.
    ASSERT_LT(cutTime.back(), songDuration);
    // The series give different results, so that a mix-up shows.
    ASSERT_NE(EstimateTempo(difference, envFS), EstimateTempo(wideBand, envFS));
    ASSERT_NE(cutValue, flashValue);

    const MusicAnalysisData r = AnalyseSongRecord(engine, songDuration);
    EXPECT_EQ(r.tempo, EstimateTempo(difference, envFS));
    // Only the cut hints are closed at the song's end; the flash hints and the loudness are
    // compared just as extracted.
    cutTime.push_back(songDuration);
    cutValue.push_back(1.0f);
    EXPECT_EQ(r.cutHints.time, cutTime);
    EXPECT_EQ(r.cutHints.value, cutValue);
    EXPECT_EQ(r.flashHints.time, flashTime);
    EXPECT_EQ(r.flashHints.value, flashValue);
    EXPECT_EQ(r.loudness.time, loudnessTime);
    EXPECT_EQ(r.loudness.value, loudnessValue);
}

}  // namespace
