/*
 * Checks the two envelopes, wide-band and high-pass, that are built from samples arriving in
 * packets. Init takes a sample rate and a down-sampling factor and sets up the filter sections;
 * ProcessPacket then runs samples through them and appends one value per factor's worth of samples
 * to each series. Results are compared for exact equality with other packet cuttings and with a
 * per-sample calculation, so filter state and sample position must carry over between packets. The
 * last tests capture the assertion reports for unusable settings and check what the object does
 * afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "MusicEngineSupport.h"
#include "PlainEnvelope.h"
#include "TestSupport.h"
#include "music/MultiBandEnvelope.h"

namespace {

using enginetest::CaptureReports;
using enginetest::CountOf;
using enginetest::PlainEnvelope;

// Samples in [-1, 1) as the engine makes them: 16-bit noise times 2^-15.
FloatSeries Signal(size_t n, uint32_t seed = 1) {
    // A 16-bit integer fits a float's mantissa and 32768 is a power of two, so the division is
    // exact and adds no rounding to the bit-for-bit comparisons.
    FloatSeries out;
    for (int16_t s : enginetest::Noise(n, seed, 20000)) out.push_back(float(s) / 32768.0f);
    return out;
}

// Sends x in packets whose lengths cycle through cuts, the last one shortened to what is left;
// with no cuts, x goes in one packet. At least one length must be above zero, or the loop would
// not end.
void Feed(MultiBandEnvelope& env, const FloatSeries& x, const std::vector<size_t>& cuts) {
    size_t at = 0;
    size_t k = 0;
    while (at < x.size()) {
        const size_t len =
            cuts.empty() ? x.size() : std::min(cuts[k++ % cuts.size()], x.size() - at);
        env.ProcessPacket(FloatSeries(x.begin() + at, x.begin() + at + len));
        at += len;
    }
}

TEST(MultiBandEnvelope, ConstructedUnconfigured) {
    MultiBandEnvelope env;
    EXPECT_EQ(env.rawFS(), 0);
    // -1 marks a factor that was never set, which behaves differently from a factor of 0 given to
    // Init; the tests near the end cover both.
    EXPECT_EQ(env.dsFactor(), -1);
    EXPECT_EQ(env.sampleCount(), 0);
    EXPECT_TRUE(env.wideBandEnv().empty());
    EXPECT_TRUE(env.highPassEnv().empty());
    EXPECT_EQ(env.highPass().m_b0, 0.0f);
    EXPECT_EQ(env.wideBandSmooth().m_a1, 0.0f);
    EXPECT_EQ(env.highPassSmooth().m_b0, 0.0f);
}

TEST(MultiBandEnvelope, InitDesignsTheSectionsAt44100) {
    MultiBandEnvelope env;
    env.Init(44100, 441);
    EXPECT_EQ(env.rawFS(), 44100);
    EXPECT_EQ(env.dsFactor(), 441);
    BiquadFilter hp, lp;
    hp.DesignHighPass(44100.0f, 8000.0f);
    // The smoothing cutoff is half the envelope's own rate: 44100 * 0.5 / 441 = 50 Hz.
    lp.DesignLowPass(44100.0f, 50.0f);
    EXPECT_EQ(env.highPass().m_a1, hp.m_a1);
    EXPECT_EQ(env.highPass().m_b0, hp.m_b0);
    EXPECT_EQ(env.wideBandSmooth().m_a1, lp.m_a1);
    EXPECT_EQ(env.wideBandSmooth().m_b0, lp.m_b0);
    EXPECT_EQ(env.highPassSmooth().m_a2, lp.m_a2);
    // The checks above compare two results of the same design code and would move together if it
    // changed. These fixed numbers would not.
    EXPECT_NEAR(env.highPass().m_a1, -0.509, 0.0005);
    EXPECT_NEAR(env.wideBandSmooth().m_a2, 0.990, 0.0005);
}

struct CuttingCase {
    const char* name;
    int rawFS;
    int dsFactor;
    size_t total;
    std::vector<size_t> cuts;  // packet lengths, repeated; empty: one packet
};

class EnvelopeCutting : public ::testing::TestWithParam<CuttingCase> {};

TEST_P(EnvelopeCutting, CeilOfSamplesOverFactorValuesWhateverTheCutting) {
    const CuttingCase& c = GetParam();
    const FloatSeries x = Signal(c.total, 3);
    MultiBandEnvelope whole;
    whole.Init(c.rawFS, c.dsFactor);
    Feed(whole, x, {});
    MultiBandEnvelope cut;
    cut.Init(c.rawFS, c.dsFactor);
    Feed(cut, x, c.cuts);

    // Rounds up because sample 0 already yields a value: 2000 samples at factor 441 give (2000 +
    // 440) / 441 = 5, from samples 0, 441, 882, 1323 and 1764.
    const size_t expected = (c.total + c.dsFactor - 1) / c.dsFactor;
    EXPECT_EQ(cut.wideBandEnv().size(), expected);
    EXPECT_EQ(cut.highPassEnv().size(), expected);
    EXPECT_EQ(cut.sampleCount(), int(c.total));
    EXPECT_EQ(cut.wideBandEnv(), whole.wideBandEnv());
    EXPECT_EQ(cut.highPassEnv(), whole.highPassEnv());

    // And bit for bit what the plain per-sample formulation gives.
    PlainEnvelope plain(c.rawFS, c.dsFactor);
    plain.Process(x);
    EXPECT_EQ(cut.wideBandEnv(), plain.wideBandEnv);
    EXPECT_EQ(cut.highPassEnv(), plain.highPassEnv);
}

// The lengths put packet borders on and around the selected samples. With {440, 442} the first
// packet stops one short of sample 441, and after ten packets the single sample left, number 4410,
// still adds an eleventh value.
INSTANTIATE_TEST_SUITE_P(Cuttings, EnvelopeCutting,
                         ::testing::Values(CuttingCase{"OnePacket", 44100, 441, 44100, {}},
                                           CuttingCase{"Ones", 44100, 441, 2000, {1}},
                                           CuttingCase{
                                               "Primes", 44100, 441, 44101, {7, 13, 441, 1000, 3}},
                                           CuttingCase{"FactorSized", 44100, 441, 4410, {441}},
                                           CuttingCase{"OffByOne", 44100, 441, 4411, {440, 442}},
                                           CuttingCase{"Big", 48000, 480, 100000, {4096}},
                                           CuttingCase{"LowRate", 11025, 110, 12345, {512, 1}},
                                           CuttingCase{"Odd", 22050, 221, 22051, {1000, 221, 1}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MultiBandEnvelope, AllZeroInputGivesAllZeroEnvelopes) {
    MultiBandEnvelope env;
    env.Init(44100, 441);
    env.ProcessPacket(FloatSeries(44100, 0.0f));
    ASSERT_EQ(env.wideBandEnv().size(), 100u);
    for (float v : env.wideBandEnv()) EXPECT_EQ(v, 0.0f);
    for (float v : env.highPassEnv()) EXPECT_EQ(v, 0.0f);
}

TEST(MultiBandEnvelope, EmptyPacketChangesNothing) {
    MultiBandEnvelope env;
    env.Init(44100, 441);
    // 500 samples stop partway between selected samples 441 and 882, so the empty packet arrives
    // in the middle of a step.
    env.ProcessPacket(Signal(500));
    const FloatSeries wb = env.wideBandEnv();
    env.ProcessPacket({});
    EXPECT_EQ(env.wideBandEnv(), wb);
    EXPECT_EQ(env.sampleCount(), 500);
}

// At 16000 Hz and below there is no band above 8000 Hz: the high-pass envelope is all
// zeros, the wide-band envelope as at any rate.
class HighPassBelowNyquist : public ::testing::TestWithParam<int> {};

TEST_P(HighPassBelowNyquist, HighPassEnvelopeIsZeroAndWideBandUnchanged) {
    const int rate = GetParam();
    // Rounds to the nearest whole factor for about 100 values a second: 11025 gives 110.25 + 0.5,
    // cut to 110.
    const int ds = int(rate / 100.0 + 0.5);
    MultiBandEnvelope env;
    env.Init(rate, ds);
    // Zero coefficients make the section put out zero whatever goes in, which is how the high-pass
    // series stays zero yet keeps its full length.
    EXPECT_EQ(env.highPass().m_b0, 0.0f);
    EXPECT_EQ(env.highPass().m_a2, 0.0f);
    const FloatSeries x = Signal(size_t(rate) * 3, 5);
    Feed(env, x, {1024});
    ASSERT_EQ(env.highPassEnv().size(), size_t((x.size() + ds - 1) / ds));
    for (float v : env.highPassEnv()) ASSERT_EQ(v, 0.0f);

    // The wide band is the plain squared-and-smoothed signal.
    BiquadFilter lp;
    // The cutoff follows the rounded factor, so at 11025 Hz it is 5512.5 / 110, about 50.11 Hz and
    // not 50. The casts matter, since the series are compared exactly.
    lp.DesignLowPass(float(rate), float((double(float(rate)) * 0.5) / ds));
    FloatSeries wb;
    for (size_t i = 0; i < x.size(); ++i) {
        // The filter has to run on each sample, including those not kept, because its state
        // depends on all of them. The square is taken in double and rounded to float once.
        const float v = lp.Process(float(double(x[i]) * double(x[i])));
        if (i % ds == 0) wb.push_back(v);
    }
    EXPECT_EQ(env.wideBandEnv(), wb);
    float largest = 0.0f;
    for (float v : wb) largest = std::max(largest, v);
    // Guards against an empty success: two all-zero series would also have compared equal.
    EXPECT_GT(largest, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Rates, HighPassBelowNyquist, ::testing::Values(8000, 11025, 16000));

TEST(MultiBandEnvelope, HighPassDesignedJustAbove16000) {
    MultiBandEnvelope env;
    // Half of 16001 is 8000.5, just above the 8000 Hz cutoff, so this is the lowest whole rate
    // that gets a real high-pass section.
    env.Init(16001, 160);
    BiquadFilter hp;
    hp.DesignHighPass(16001.0f, 8000.0f);
    EXPECT_EQ(env.highPass().m_b0, hp.m_b0);
    EXPECT_NE(env.highPass().m_b0, 0.0f);
}

TEST(MultiBandEnvelope, SecondInitKeepsSeriesAndCountAndRestartsSections) {
    MultiBandEnvelope env;
    env.Init(44100, 441);
    const FloatSeries x = Signal(1000, 9);
    env.ProcessPacket(x);
    const FloatSeries wb = env.wideBandEnv();
    // Init clears the delay values in the sections but not the collected series or the sample
    // count, so it does not start a new recording. Use a new object for that.
    env.Init(44100, 441);
    EXPECT_EQ(env.wideBandEnv(), wb);
    EXPECT_EQ(env.sampleCount(), 1000);
    EXPECT_EQ(env.wideBandSmooth().m_z1, 0.0f);
    EXPECT_EQ(env.highPass().m_z2, 0.0f);
}

// The factor is still -1 here. The report comes once for the packet, not once per sample, and the
// packet is still processed, giving ten values for ten samples.
TEST(MultiBandEnvelope, WithoutInitEverySampleIsSelected) {
    tavlotest::ScopedDriveC drive;
    MultiBandEnvelope env;
    const std::string out = CaptureReports(drive, [&] { env.ProcessPacket(Signal(10)); });
    EXPECT_EQ(CountOf(out, "ASSERT FAILED: (m_dsFactor > 0)"), 1) << out;
    EXPECT_EQ(env.wideBandEnv().size(), 10u);
    EXPECT_EQ(env.highPassEnv().size(), 10u);
    for (float v : env.wideBandEnv()) EXPECT_EQ(v, 0.0f);  // cleared sections
}

// Unlike -1, a factor of 0 stops the packet before anything is counted, and a remainder by zero
// would be undefined. Both calls report: Init for a factor not above 1, ProcessPacket for one not
// above 0.
TEST(MultiBandEnvelope, ZeroFactorIsReportedAndThePacketSkipped) {
    tavlotest::ScopedDriveC drive;
    MultiBandEnvelope env;
    const std::string out = CaptureReports(drive, [&] {
        env.Init(44100, 0);
        env.ProcessPacket(Signal(100));
    });
    EXPECT_EQ(CountOf(out, "ASSERT FAILED: (dsFactor > 1)"), 1) << out;
    EXPECT_EQ(CountOf(out, "ASSERT FAILED: (m_dsFactor > 0)"), 1) << out;
    EXPECT_TRUE(env.wideBandEnv().empty());
    EXPECT_EQ(env.sampleCount(), 0);
}

// Both bounds are exclusive, so exactly 1000 and exactly 100000 are each reported. The report does
// not reject the call: the second Init's values are stored as given.
TEST(MultiBandEnvelope, InitReportsRatesOutOfRangeAndKeepsThem) {
    tavlotest::ScopedDriveC drive;
    MultiBandEnvelope env;
    const std::string out = CaptureReports(drive, [&] {
        env.Init(1000, 10);
        env.Init(100000, 1000);
    });
    EXPECT_EQ(CountOf(out, "ASSERT FAILED: (rawFS > 1000 && rawFS < 100000)"), 2) << out;
    EXPECT_EQ(env.rawFS(), 100000);
    EXPECT_EQ(env.dsFactor(), 1000);
}

TEST(MultiBandEnvelope, ValidInitReportsNothing) {
    tavlotest::ScopedDriveC drive;
    MultiBandEnvelope env;
    const std::string out = CaptureReports(drive, [&] {
        env.Init(44100, 441);
        env.ProcessPacket(Signal(1000));
    });
    EXPECT_EQ(out, "");
}

}  // namespace
