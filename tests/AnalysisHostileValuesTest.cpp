// Inputs that push the analysis towards 0/0, overflow and denormal arithmetic: silence,
// envelopes made of denormals or of one spike, full-scale square waves and alternating
// extremes, rates far outside the expected range. Whatever comes in, every result must be a
// finite number (the data file has no way to hold NaN or infinity) and every series a
// matching pair of times and values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "AnalyseSongRecord.h"
#include "music/EstimateTempo.h"
#include "music/ExtractHints.h"
#include "music/ExtractLoudness.h"
#include "music/Median.h"
#include "music/NormaliseToMax.h"
#include "music/PickPeaks.h"
#include "music/TavloBeatExtract.h"

namespace {

// The smallest positive float. Halving it rounds to zero, so scaling such values can lose them
// entirely.
constexpr float kTiniest = std::numeric_limits<float>::denorm_min();
// For floating-point types min() is the smallest positive normal value, not the most negative one.
constexpr float kSmallestNormal = std::numeric_limits<float>::min();

// The case holds a function rather than a series, so each test builds its own envelope.
struct EnvelopeCase {
    const char* name;
    std::function<FloatSeries()> make;
};

// Lets GoogleTest print the case by name in its messages instead of dumping the bytes of the
// struct.
void PrintTo(const EnvelopeCase& c, std::ostream* os) { *os << c.name; }

FloatSeries Generate(std::size_t n, const std::function<float(std::size_t)>& at) {
    FloatSeries x(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = at(i);
    return x;
}

// Envelopes as the front end could produce them (powers in [0, 1]) and the degenerate ones
// it produces for silence or a click.
const EnvelopeCase kEnvelopes[] = {
    {"Empty", [] { return FloatSeries{}; }},
    {"OneValue", [] { return FloatSeries{0.5f}; }},
    {"TwoValues",
     [] {
         return FloatSeries{0.0f, 1.0f};
     }},
    {"AllZero", [] { return FloatSeries(3000, 0.0f); }},
    {"AllNegativeZero", [] { return FloatSeries(3000, -0.0f); }},
    {"AllTiniestDenormal", [] { return FloatSeries(3000, kTiniest); }},
    {"DenormalNoise",
     [] {
         // The remainders run from 0 to 96, so the values are small whole multiples of the tiniest
         // float, zeros among them, in a scrambled order.
         return Generate(3000, [](std::size_t i) { return kTiniest * float((i * 7919) % 97); });
     }},
    {"AlternatingZeroAndDenormal",
     [] { return Generate(3000, [](std::size_t i) { return i % 2 ? kTiniest : 0.0f; }); }},
    {"DecayIntoDenormals",
     [] {
         // Falls below the smallest normal float near index 1747 and rounds to zero from about
         // 2080 on, so one series holds normal, denormal and zero values.
         return Generate(3000, [](std::size_t i) { return float(std::exp(-0.05 * double(i))); });
     }},
    {"BelowSmallestNormal",
     [] {
         // The factor is at most 49 / 64, which keeps every value under the smallest normal float.
         return Generate(3000, [](std::size_t i) { return kSmallestNormal * float(i % 50) / 64; });
     }},
    {"SingleSpikeInSilence",
     [] {
         FloatSeries x(3000, 0.0f);
         x[1500] = 1.0f;
         return x;
     }},
    {"SingleDenormalSpike",
     [] {
         FloatSeries x(3000, 0.0f);
         x[700] = kTiniest;
         return x;
     }},
    {"ConstantFullScale", [] { return FloatSeries(3000, 1.0f); }},
    {"AlternatingZeroAndOne",
     [] { return Generate(3000, [](std::size_t i) { return i % 2 ? 1.0f : 0.0f; }); }},
    {"SquareWaveAtTwoHertz",
     [] { return Generate(3000, [](std::size_t i) { return (i / 25) % 2 ? 1.0f : 0.0f; }); }},
};

// Envelope rates the engine derives from raw rates at and beyond the ends of the range.
const float kEnvelopeRates[] = {100.0f, 100.1f, 99.999f, 50.0f, 11.0f};

::testing::AssertionResult AllFinite(const FloatSeries& x, const char* what) {
    // Stops at the first bad value and names its index, which keeps the message short for a series
    // of 3000.
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (!std::isfinite(x[i])) {
            return ::testing::AssertionFailure() << what << "[" << i << "] = " << x[i];
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult AllWithin(const FloatSeries& x, float lo, float hi, const char* what) {
    for (std::size_t i = 0; i < x.size(); ++i) {
        // Written as a negated range test so that NaN fails: both comparisons are false for it.
        // Testing x < lo or x > hi instead would let NaN through.
        if (!(x[i] >= lo && x[i] <= hi)) {
            return ::testing::AssertionFailure() << what << "[" << i << "] = " << x[i]
                                                 << " is outside [" << lo << ", " << hi << "]";
        }
    }
    return ::testing::AssertionSuccess();
}

// GoogleTest constructs the fixture anew for each test and sets the parameter beforehand, so
// GetParam works in this initialiser.
class HostileEnvelopeTest : public ::testing::TestWithParam<EnvelopeCase> {
  protected:
    FloatSeries m_env = GetParam().make();
};

// Zero is allowed because some of these envelopes, the empty one for instance, have no beat to
// measure.
TEST_P(HostileEnvelopeTest, TempoIsFiniteAndNotNegative) {
    for (const float rate : kEnvelopeRates) {
        const float tempo = EstimateTempo(m_env, rate);
        EXPECT_TRUE(std::isfinite(tempo) && tempo >= 0.0f) << "rate " << rate << ": " << tempo;
    }
}

TEST_P(HostileEnvelopeTest, HintsAreFinitePairsOfStrengthsUpToOne) {
    for (const float rate : kEnvelopeRates) {
        // Adds the rate to any failure below, as the assertions themselves do not mention it.
        SCOPED_TRACE(rate);
        FloatSeries time, value;
        ExtractHints(m_env, rate, time, value);
        ASSERT_EQ(time.size(), value.size());
        EXPECT_TRUE(AllFinite(time, "time"));
        EXPECT_TRUE(AllWithin(value, 0.0f, 1.0f, "value"));
    }
}

TEST_P(HostileEnvelopeTest, LoudnessIsFinitePairsBetweenZeroAndOne) {
    for (const float rate : kEnvelopeRates) {
        SCOPED_TRACE(rate);
        FloatSeries time, value;
        ExtractLoudness(m_env, rate, time, value);
        ASSERT_EQ(time.size(), value.size());
        EXPECT_TRUE(AllFinite(time, "time"));
        EXPECT_TRUE(AllWithin(value, 0.0f, 1.0f, "value"));
    }
}

TEST_P(HostileEnvelopeTest, PeaksAreTakenFromTheInput) {
    for (const float rate : kEnvelopeRates) {
        SCOPED_TRACE(rate);
        // PickPeaks fills a series supplied by the caller, which is given the envelope's length
        // here. Each entry must end as zero or as the exact input value at the same index, neither
        // scaled nor moved.
        FloatSeries peaks(m_env.size(), 0.0f);
        PickPeaks(m_env, peaks, rate, 0.2f, 0.2f);
        ASSERT_EQ(peaks.size(), m_env.size());
        for (std::size_t i = 0; i < peaks.size(); ++i) {
            EXPECT_TRUE(peaks[i] == 0.0f || peaks[i] == m_env[i]) << i << ": " << peaks[i];
        }
    }
}

// Works on a copy because NormaliseToMax changes its argument. The all-zero envelopes matter most:
// dividing by their maximum would be 0/0, and AllWithin rejects the resulting NaN.
TEST_P(HostileEnvelopeTest, NormalisedValuesStayBetweenZeroAndOne) {
    FloatSeries x = m_env;
    NormaliseToMax(x);
    ASSERT_EQ(x.size(), m_env.size());
    EXPECT_TRUE(AllWithin(x, 0.0f, 1.0f, "x"));
}

// The median has to be a member of the series, so for {0, 1} it must be 0 or 1 and not the average
// 0.5. An empty series has no members, and only a finite result is asked of it.
TEST_P(HostileEnvelopeTest, MedianIsOneOfTheValues) {
    const float median = Median(m_env);
    EXPECT_TRUE(std::isfinite(median));
    if (!m_env.empty()) {
        EXPECT_TRUE(std::find(m_env.begin(), m_env.end(), median) != m_env.end()) << median;
    }
}

INSTANTIATE_TEST_SUITE_P(Envelopes, HostileEnvelopeTest, ::testing::ValuesIn(kEnvelopes),
                         [](const auto& info) { return std::string(info.param.name); });

// NaN and infinity among the values must not turn the rest of the series into NaN.
TEST(HostileFloatValues, NormaliseToMaxKeepsValuesInRangeAroundNaNAndInfinity) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Taken by value, since the elements of an initialiser list are const and the series is
    // changed in place.
    for (FloatSeries x : {FloatSeries{nan, 0.5f, 1.0f}, FloatSeries{0.5f, nan, 0.25f},
                          FloatSeries{0.5f, inf, 0.25f}, FloatSeries{-inf, 0.5f}}) {
        NormaliseToMax(x);
        for (std::size_t i = 0; i < x.size(); ++i) {
            // The opposite form to AllWithin: NaN makes both comparisons false and passes. An
            // element may therefore be NaN afterwards, but no number may lie outside the range.
            EXPECT_FALSE(x[i] > 1.0f || x[i] < 0.0f) << i << ": " << x[i];
        }
    }
}

TEST(HostileFloatValues, MedianOfSeriesWithNaNDoesNotCrash) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    FloatSeries x(1001);
    // Every third value is a number and the other 667 of the 1001 are NaN. NaN compares false with
    // everything, so the values have no consistent order for a sort to rely on.
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = i % 3 ? nan : float(i);
    (void)Median(x);  // the sort must stay within the series whatever the order says
}

// Whole streams through the engine: packets in, descriptors out.
struct StreamCase {
    const char* name;
    float rate;
    // Takes the index within the whole stream, not within a packet.
    std::function<int16_t(std::size_t)> sample;
    std::size_t frames;
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

const StreamCase kStreams[] = {
    {"Silence", 44100, [](std::size_t) { return int16_t(0); }, 44100 * 5},
    {"ConstantMinimum", 44100, [](std::size_t) { return int16_t(-32768); }, 44100 * 5},
    {"AlternatingExtremes", 44100, [](std::size_t i) { return int16_t(i % 2 ? 32767 : -32768); },
     44100 * 5},
    {"FullScaleSquare100Hz", 44100,
     [](std::size_t i) { return int16_t((i / 220) % 2 ? 32767 : -32768); }, 44100 * 5},
    {"FullScaleSquare2Hz", 48000,
     [](std::size_t i) { return int16_t((i / 12000) % 2 ? 32767 : -32768); }, 48000 * 8},
    {"OneClickThenSilence", 44100, [](std::size_t i) { return int16_t(i == 1000 ? 32767 : 0); },
     44100 * 20},
    {"LeastSignificantBitNoise", 44100,
     [](std::size_t i) { return int16_t((i * 2654435761u) >> 31); }, 44100 * 5},
    {"OneSampleOfSound", 44100, [](std::size_t i) { return int16_t(i == 0 ? 1 : 0); }, 1},
    {"LowestAcceptedRate", 1001, [](std::size_t i) { return int16_t((i / 50) % 2 ? 9000 : -9000); },
     1001 * 10},
    {"HighestAcceptedRate", 99999,
     [](std::size_t i) { return int16_t((i / 5000) % 2 ? 9000 : -9000); }, 99999 * 3},
    // Rates outside the range are reported and used as they are.
    {"RateOne", 1, [](std::size_t i) { return int16_t(i % 2 ? 100 : -100); }, 1000},
    {"RateZero", 0, [](std::size_t i) { return int16_t(i % 2 ? 100 : -100); }, 1000},
    {"NegativeRate", -44100, [](std::size_t i) { return int16_t(i % 2 ? 100 : -100); }, 1000},
    {"RateAboveRange", 384000, [](std::size_t i) { return int16_t((i / 400) % 2 ? 100 : -100); },
     384000},
    {"HugeRate", 2.1e9f, [](std::size_t i) { return int16_t(i % 2 ? 100 : -100); }, 1000},
};

class HostileStreamTest : public ::testing::TestWithParam<StreamCase> {};

TEST_P(HostileStreamTest, EveryDescriptorIsFinite) {
    const StreamCase& stream = GetParam();
    TavloBeatExtract engine;
    engine.Init(stream.rate);
    // The last packet holds the remainder, so the case with a single frame is fed as one packet of
    // one sample.
    constexpr std::size_t kPacketFrames = 4410;
    for (std::size_t first = 0; first < stream.frames; first += kPacketFrames) {
        SamplePacket packet(std::min(kPacketFrames, stream.frames - first));
        // Adding first keeps the waveform continuous from one packet to the next.
        for (std::size_t i = 0; i < packet.size(); ++i) packet[i] = stream.sample(first + i);
        engine.ProcessPacket(packet);
    }
    // A rate of zero or below has no meaningful duration and gets 0, which avoids dividing by zero
    // and a negative length. At rate 1, 1000 frames count as 1000 seconds.
    const float songDuration =
        stream.rate > 0 ? float(double(stream.frames) / double(stream.rate)) : 0.0f;

    const MusicAnalysisData r = AnalyseSongRecord(engine, songDuration);

    EXPECT_TRUE(std::isfinite(r.tempo) && r.tempo >= 0.0f) << r.tempo;
    EXPECT_TRUE(std::isfinite(r.meanPacketMean)) << r.meanPacketMean;
    EXPECT_TRUE(std::isfinite(r.meanPacketVar) && r.meanPacketVar >= 0.0) << r.meanPacketVar;
    // Holds because each stream feeds at least one sample; before the first one the range is
    // inverted.
    EXPECT_LE(r.sampleMin, r.sampleMax);
    // Pairs each series with a label, so that one loop can check all three and the trace tells
    // which one failed. The pointers refer into r, which outlives the loop.
    struct Named {
        const TimedSeries* series;
        const char* name;
    };
    for (const Named& named : {Named{&r.cutHints, "cut hints"}, Named{&r.flashHints, "flash hints"},
                               Named{&r.loudness, "loudness"}}) {
        SCOPED_TRACE(named.name);
        ASSERT_EQ(named.series->time.size(), named.series->value.size());
        EXPECT_TRUE(AllFinite(named.series->time, "time"));
        EXPECT_TRUE(AllWithin(named.series->value, 0.0f, 1.0f, "value"));
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, HostileStreamTest, ::testing::ValuesIn(kStreams),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
