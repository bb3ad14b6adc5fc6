/*
 * Drives TavloBeatExtract packet by packet and checks the state it shows after each step. Init
 * derives the downsampling factor and the envelope rate from the sample rate and resets the
 * extremes. A packet with samples then adds one mean and one variance, widens the extremes and
 * feeds the engine's MultiBandEnvelope; a mono copy is kept only while a dump directory exists.
 * Broken preconditions are reported as messages and do not stop the program, so the tests compare
 * the messages and the state left behind. The last cases cover TruncateToInt32 by itself.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <vector>

#include "AssertLog.h"
#include "MusicEngineSupport.h"
#include "TestSupport.h"
#include "music/TavloBeatExtract.h"
#include "music/TruncateToInt32.h"

namespace {

using enginetest::CaptureReports;
using enginetest::CountOf;
using ::testing::ElementsAre;

// envFS is rawFS divided by the rounded factor, so it is exactly 100 only where the rate is a
// multiple of 100.
struct RateCase {
    float rawFS;
    int dsFactor;
    float envFS;
};

class DownsamplingFactor : public ::testing::TestWithParam<RateCase> {};

TEST_P(DownsamplingFactor, RateInHundredsRoundedHalfUp) {
    const RateCase& c = GetParam();
    TavloBeatExtract engine;
    engine.Init(c.rawFS);
    EXPECT_EQ(engine.rawFS(), c.rawFS);
    EXPECT_EQ(engine.dsFactor(), c.dsFactor);
    EXPECT_EQ(engine.envFS(), c.envFS);
    EXPECT_EQ(engine.envelope().dsFactor(), c.dsFactor);
    // The envelope holds the rate as an integer, the engine as a float.
    EXPECT_EQ(engine.envelope().rawFS(), int(c.rawFS));
}

// 22050 / 100 is 220.5 and goes up to 221, which gives an envelope rate of about 99.77. 11025
// gives 110.25 and goes down to 110, and 99999 gives 999.99 and goes up to 1000.
INSTANTIATE_TEST_SUITE_P(
    Rates, DownsamplingFactor,
    ::testing::Values(RateCase{8000.0f, 80, 100.0f}, RateCase{11025.0f, 110, float(11025.0 / 110)},
                      RateCase{22050.0f, 221, float(22050.0 / 221)},
                      RateCase{32000.0f, 320, 100.0f}, RateCase{44100.0f, 441, 100.0f},
                      RateCase{48000.0f, 480, 100.0f}, RateCase{96000.0f, 960, 100.0f},
                      RateCase{1001.0f, 10, float(1001.0 / 10)},
                      RateCase{99999.0f, 1000, float(99999.0 / 1000)}));

TEST(TavloBeatExtract, ConstructedEmpty) {
    TavloBeatExtract engine;
    EXPECT_EQ(engine.rawFS(), 0.0f);
    EXPECT_EQ(engine.dsFactor(), 0);
    EXPECT_EQ(engine.envFS(), 0.0f);
    EXPECT_TRUE(engine.packetMean().empty());
    EXPECT_TRUE(engine.packetVar().empty());
    EXPECT_TRUE(engine.monoAudio().empty());
    // The unset factor is -1 in the envelope but 0 in the engine, so a test for "not initialised"
    // cannot use the same value for both.
    EXPECT_EQ(engine.envelope().dsFactor(), -1);
}

TEST(TavloBeatExtract, InitSetsTheExtremesForTheFirstPacket) {
    TavloBeatExtract engine;
    engine.Init(44100.0f);
    // The extremes start crossed over, the maximum at the lowest value and the minimum at the
    // highest, so that any first sample replaces them.
    EXPECT_EQ(engine.sampleMax(), -32768);
    EXPECT_EQ(engine.sampleMin(), 32767);
    engine.ProcessPacket({-5, 3, 12, -7, 0});
    EXPECT_EQ(engine.sampleMin(), -7);
    EXPECT_EQ(engine.sampleMax(), 12);
    // Both samples lie within -7 to 12, so the extremes stay: they span all packets since Init,
    // not just the latest.
    engine.ProcessPacket({1, 2});
    EXPECT_EQ(engine.sampleMin(), -7);
    EXPECT_EQ(engine.sampleMax(), 12);
    engine.ProcessPacket({-32768, 32767});
    EXPECT_EQ(engine.sampleMin(), -32768);
    EXPECT_EQ(engine.sampleMax(), 32767);
}

// The variance is the population one, divided by the number of samples and not by one less, so a
// single sample gives 0 and not a division by zero.
struct StatsCase {
    const char* name;
    SamplePacket packet;
    double mean;
    double variance;
};

class PacketStats : public ::testing::TestWithParam<StatsCase> {};

TEST_P(PacketStats, MeanAndPopulationVariance) {
    const StatsCase& c = GetParam();
    TavloBeatExtract engine;
    engine.Init(44100.0f);
    engine.ProcessPacket(c.packet);
    ASSERT_EQ(engine.packetMean().size(), 1u);
    ASSERT_EQ(engine.packetVar().size(), 1u);
    EXPECT_DOUBLE_EQ(engine.packetMean()[0], c.mean);
    EXPECT_DOUBLE_EQ(engine.packetVar()[0], c.variance);
}

// Spread has mean 1 and squared deviations 1, 0, 0 and 1; their sum 2 over 4 samples is 0.5, where
// dividing by 3 would give 0.67. In Extremes both samples lie 32767.5 from the mean of -0.5.
INSTANTIATE_TEST_SUITE_P(
    Packets, PacketStats,
    ::testing::Values(StatsCase{"ZeroAndTwo", {0, 2}, 1.0, 1.0},
                      StatsCase{"Identical", {-300, -300, -300}, -300.0, 0.0},
                      StatsCase{"Single", {42}, 42.0, 0.0},
                      StatsCase{"Spread", {0, 1, 1, 2}, 1.0, 0.5},
                      StatsCase{"Extremes", {-32768, 32767}, -0.5, 32767.5 * 32767.5}),
    [](const auto& info) { return std::string(info.param.name); });

// The statistics equal the plain double-precision sums taken in index order, bit for bit.
TEST(TavloBeatExtract, StatisticsMatchThePlainDoubleSums) {
    TavloBeatExtract engine;
    engine.Init(44100.0f);
    std::vector<SamplePacket> packets;
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        // The length grows with the seed, from 997 samples to 19940, so the packets cover many
        // sizes.
        const std::vector<int16_t> noise = enginetest::Noise(seed * 997, seed, 32767);
        packets.emplace_back(noise.begin(), noise.end());
    }
    // 100000 times 32767 is about 3.28 billion, more than a signed 32-bit sum can hold; the next
    // packet does the same on the negative side.
    packets.push_back(SamplePacket(100000, 32767));
    packets.push_back(SamplePacket(100001, -32768));
    for (const SamplePacket& p : packets) engine.ProcessPacket(p);
    ASSERT_EQ(engine.packetMean().size(), packets.size());
    for (size_t k = 0; k < packets.size(); ++k) {
        double sum = 0.0;
        for (int16_t v : packets[k]) sum += double(v);
        const double mean = sum / double(packets[k].size());
        double acc = 0.0;
        // Rounding depends on the order of the additions, so a reordered or vectorised sum in the
        // engine could differ in the last bits and fail the exact comparison below.
        for (int16_t v : packets[k]) acc += (double(v) - mean) * (double(v) - mean);
        EXPECT_EQ(engine.packetMean()[k], mean) << k;
        EXPECT_EQ(engine.packetVar()[k], acc / double(packets[k].size())) << k;
    }
    EXPECT_EQ(engine.sampleMin(), -32768);
    EXPECT_EQ(engine.sampleMax(), 32767);
}

TEST(TavloBeatExtract, IdenticalSamplesMoveBothExtremesToThatValue) {
    TavloBeatExtract engine;
    engine.Init(44100.0f);
    // One value has to update both extremes; code that tested the maximum only when the minimum
    // had not changed would leave it at -32768.
    engine.ProcessPacket({9, 9, 9});
    EXPECT_EQ(engine.sampleMin(), 9);
    EXPECT_EQ(engine.sampleMax(), 9);
}

TEST(TavloBeatExtract, PacketsFeedTheEnvelopeScaledBy2ToTheMinus15) {
    const std::vector<int16_t> samples = enginetest::Noise(5000, 11);
    TavloBeatExtract engine;
    engine.Init(44100.0f);
    // 1234 is two blocks of 441 and 352 samples more, so the cut falls inside a block and the
    // envelope has to carry the unfinished one over to the next packet.
    engine.ProcessPacket(SamplePacket(samples.begin(), samples.begin() + 1234));
    engine.ProcessPacket(SamplePacket(samples.begin() + 1234, samples.end()));

    MultiBandEnvelope direct;
    direct.Init(44100, 441);
    FloatSeries scaled;
    // Dividing by a power of two is exact in float, which is why the two envelopes can be compared
    // without a tolerance.
    for (int16_t s : samples) scaled.push_back(float(s) / 32768.0f);
    direct.ProcessPacket(scaled);
    EXPECT_EQ(engine.envelope().wideBandEnv(), direct.wideBandEnv());
    EXPECT_EQ(engine.envelope().highPassEnv(), direct.highPassEnv());
    // The unfinished twelfth block, 5000 - 11 * 441 = 149 samples, already has its entry.
    EXPECT_EQ(engine.envelope().wideBandEnv().size(), 12u);  // ceil(5000 / 441)
}

TEST(TavloBeatExtract, MonoAudioKeptOnlyWhileTheDumpDirectoryExists) {
    tavlotest::ScopedDriveC drive;
    // The directory does not exist yet; ScopedDriveC supplies the place where the engine looks for
    // it.
    const auto dumpDir = drive.debugDir() / "DescriptorWavs";
    TavloBeatExtract engine;
    engine.Init(44100.0f);
    engine.ProcessPacket({1, 2, 3});
    EXPECT_TRUE(engine.monoAudio().empty());

    std::filesystem::create_directories(dumpDir);
    // The scale is 1/32768, so -32768 becomes exactly -1 while 32767 stays just below 1.
    engine.ProcessPacket({-32768, 32767, 0, 16384});
    ASSERT_EQ(engine.monoAudio().size(), 4u);
    EXPECT_EQ(engine.monoAudio()[0], -1.0f);
    EXPECT_EQ(engine.monoAudio()[1], 32767.0f / 32768.0f);
    EXPECT_EQ(engine.monoAudio()[2], 0.0f);
    EXPECT_EQ(engine.monoAudio()[3], 0.5f);

    // std::filesystem::remove throws on a directory that is not empty, so this line also needs the
    // engine to have written nothing there. The packet after it shows that existence is checked
    // for every packet, not once in Init, and that samples kept earlier stay.
    std::filesystem::remove(dumpDir);
    engine.ProcessPacket({5, 6});
    EXPECT_EQ(engine.monoAudio().size(), 4u);

    std::filesystem::create_directories(dumpDir);
    engine.ProcessPacket({7});
    ASSERT_EQ(engine.monoAudio().size(), 5u);
    EXPECT_EQ(engine.monoAudio()[4], 7.0f / 32768.0f);
    // The statistics count all four packets, while the mono copy holds only the samples of the
    // second and the fourth.
    EXPECT_EQ(engine.packetMean().size(), 4u);
}

TEST(TavloBeatExtract, ResultsDoNotDependOnTheDumpDirectory) {
    const std::vector<int16_t> samples = enginetest::Noise(3000, 4);
    const SamplePacket packet(samples.begin(), samples.end());
    // This engine must finish before the drive and its dump directory are set up below; created
    // later, it would keep a mono copy too.
    TavloBeatExtract without;
    without.Init(48000.0f);
    without.ProcessPacket(packet);

    tavlotest::ScopedDriveC drive;
    std::filesystem::create_directories(drive.debugDir() / "DescriptorWavs");
    TavloBeatExtract with;
    with.Init(48000.0f);
    with.ProcessPacket(packet);

    EXPECT_EQ(with.envelope().wideBandEnv(), without.envelope().wideBandEnv());
    EXPECT_EQ(with.envelope().highPassEnv(), without.envelope().highPassEnv());
    EXPECT_EQ(with.packetMean(), without.packetMean());
    EXPECT_EQ(with.packetVar(), without.packetVar());
    EXPECT_EQ(with.monoAudio().size(), 3000u);
    EXPECT_TRUE(without.monoAudio().empty());
}

// The statistics and the envelope carry on across a second Init, so a fresh analysis needs a new
// object.
TEST(TavloBeatExtract, SecondInitResetsOnlyTheExtremesAndTheMonoCopy) {
    tavlotest::ScopedDriveC drive;
    std::filesystem::create_directories(drive.debugDir() / "DescriptorWavs");
    TavloBeatExtract engine;
    engine.Init(44100.0f);
    engine.ProcessPacket({-100, 100, 50});
    engine.Init(44100.0f);
    EXPECT_EQ(engine.sampleMin(), 32767);
    EXPECT_EQ(engine.sampleMax(), -32768);
    EXPECT_TRUE(engine.monoAudio().empty());
    EXPECT_EQ(engine.packetMean().size(), 1u);
    EXPECT_EQ(engine.packetVar().size(), 1u);
    // Three samples are less than a block of 441, yet they have opened one entry, and it survives.
    EXPECT_EQ(engine.envelope().wideBandEnv().size(), 1u);
    EXPECT_EQ(engine.envelope().sampleCount(), 3);
}

TEST(TavloBeatExtract, EmptyPacketIsReportedAndChangesNothing) {
    tavlotest::ScopedDriveC drive;
    std::filesystem::create_directories(drive.debugDir() / "DescriptorWavs");
    TavloBeatExtract engine;
    engine.Init(44100.0f);
    engine.ProcessPacket({4, 8});
    const std::string out = CaptureReports(drive, [&] { engine.ProcessPacket({}); });
    EXPECT_EQ(CountOf(out, "ASSERT FAILED: (sourceVec.size() > 0)"), 1) << out;
    // Counting the bare prefix as well shows that no other check fired beside the expected one.
    EXPECT_EQ(CountOf(out, "ASSERT FAILED"), 1) << out;
    EXPECT_EQ(engine.packetMean().size(), 1u);
    EXPECT_EQ(engine.packetVar().size(), 1u);
    EXPECT_EQ(engine.monoAudio().size(), 2u);
    // The envelope still counts only the two samples of the first packet, so the empty one never
    // reached it.
    EXPECT_EQ(engine.envelope().sampleCount(), 2);
    EXPECT_EQ(engine.sampleMin(), 4);
    EXPECT_EQ(engine.sampleMax(), 8);
}

TEST(TavloBeatExtract, PacketBeforeInitReportsTheUnsetRatesInOrder) {
    tavlotest::AssertLog log;
    TavloBeatExtract engine;
    // The rates are still 0, so each check on them fails, but the packet is processed all the
    // same: it leaves its mean behind.
    engine.ProcessPacket({1, 2});
    // The engine's three checks, then the envelope's own.
    EXPECT_THAT(log.Messages(),
                ElementsAre("ASSERT FAILED: (m_rawFS > 0)", "ASSERT FAILED: (m_envFS > 0)",
                            "ASSERT FAILED: (m_dsFactor > 0)", "ASSERT FAILED: (m_dsFactor > 0)"));
    EXPECT_EQ(engine.packetMean().size(), 1u);
}

TEST(TavloBeatExtract, EmptyPacketBeforeInitReportsAllFourChecksInOrder) {
    tavlotest::AssertLog log;
    TavloBeatExtract engine;
    engine.ProcessPacket({});
    // The fourth message is the engine's size check. The envelope's own check on the factor, which
    // ends the list in the test before, is missing because an empty packet is not passed on.
    EXPECT_THAT(
        log.Messages(),
        ElementsAre("ASSERT FAILED: (m_rawFS > 0)", "ASSERT FAILED: (m_envFS > 0)",
                    "ASSERT FAILED: (m_dsFactor > 0)", "ASSERT FAILED: (sourceVec.size() > 0)"));
    EXPECT_TRUE(engine.packetMean().empty());
}

TEST(TavloBeatExtract, InitReportsLowRates) {
    tavlotest::ScopedDriveC drive;
    TavloBeatExtract engine;
    // 100 Hz in hundreds is a factor of 1, which breaks the second check too; the value is
    // reported but kept.
    const std::string out = CaptureReports(drive, [&] { engine.Init(100.0f); });
    EXPECT_EQ(CountOf(out, "ASSERT FAILED: (rawFS > 1000)"), 1) << out;
    EXPECT_EQ(CountOf(out, "ASSERT FAILED: (m_dsFactor > 1)"), 1) << out;
    EXPECT_EQ(engine.dsFactor(), 1);
}

TEST(TavloBeatExtract, InitWithNotANumberIsReportedAndDefined) {
    tavlotest::ScopedDriveC drive;
    TavloBeatExtract engine;
    // Every comparison with a NaN is false, so rawFS > 1000 fails without a check of its own.
    const std::string out = CaptureReports(drive, [&] { engine.Init(std::nanf("")); });
    EXPECT_EQ(CountOf(out, "ASSERT FAILED: (rawFS > 1000)"), 1) << out;
    EXPECT_EQ(CountOf(out, "ASSERT FAILED: (m_dsFactor > 1)"), 1) << out;
    // Converting a NaN to an integer by a plain cast is undefined in C++; here the result is fixed
    // to INT32_MIN, as in the FloatToInteger cases below.
    EXPECT_EQ(engine.dsFactor(), INT32_MIN);
    EXPECT_EQ(engine.envelope().rawFS(), INT32_MIN);
}

struct TruncationCase {
    double value;
    int32_t expected;
};

class FloatToInteger : public ::testing::TestWithParam<TruncationCase> {};

// Toward zero inside the 32-bit range; not a number and everything outside it give INT32_MIN.
TEST_P(FloatToInteger, TruncatesTowardZeroOrGivesTheLowestInteger) {
    EXPECT_EQ(TruncateToInt32(GetParam().value), GetParam().expected) << GetParam().value;
}

// The limits apply after truncation: 2147483647.9 still becomes INT32_MAX, while 2147483648.0 is
// out of range. -2147483648.9 truncates to INT32_MIN itself, and -2147483649.0 gets the same
// number as the out-of-range result, so a caller cannot tell the two apart.
INSTANTIATE_TEST_SUITE_P(
    Values, FloatToInteger,
    ::testing::Values(TruncationCase{3.99, 3}, TruncationCase{-3.99, -3}, TruncationCase{-0.9, 0},
                      TruncationCase{2147483647.9, INT32_MAX},
                      TruncationCase{2147483648.0, INT32_MIN},
                      TruncationCase{-2147483647.5, -INT32_MAX},
                      TruncationCase{-2147483648.9, INT32_MIN},
                      TruncationCase{-2147483649.0, INT32_MIN},
                      TruncationCase{std::numeric_limits<double>::infinity(), INT32_MIN},
                      TruncationCase{-std::numeric_limits<double>::infinity(), INT32_MIN},
                      TruncationCase{std::numeric_limits<double>::quiet_NaN(), INT32_MIN}));

}  // namespace
