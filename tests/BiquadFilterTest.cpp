/*
 * Checks a second-order filter section at three levels: its designed coefficients, its
 * sample-by-sample processing, and the zero-phase smoothing built on it. Coefficients are compared
 * both with three-digit reference values and, exactly, with a design recomputed step by step in
 * StepwiseDesign. Tests that use EXPECT_EQ on floats pin the order of operations and the places
 * where doubles are rounded, so an algebraically equal rewrite of the filter can still fail them.
 * The tests read and set the section's coefficients and its two state values directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

#include "PlainSmoothing.h"
#include "music/BiquadFilter.h"
#include "music/ZeroPhaseLowPass.h"

namespace {

// |actual - expected| within half a unit of the third significant digit of expected.
::testing::AssertionResult ThreeDigits(float actual, double expected) {
    // The unit is the place value of the third digit: for -0.509 the floored logarithm is -1, so
    // the unit is 0.001 and the tolerance 0.0005. An expected value of zero has no such digit and
    // would match only an exact zero.
    const double unit = std::pow(10.0, std::floor(std::log10(std::fabs(expected))) - 2);
    if (std::fabs(double(actual) - expected) <= 0.5 * unit) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << " is not " << expected << " to three digits";
}

// The a values weight past outputs and are subtracted, which is why a1 is negative in both cases;
// the b values weight the inputs. The name becomes the test's suffix, so it must hold only
// letters, digits or underscores.
struct CoefficientCase {
    const char* name;
    bool highPass;
    float fs;
    float fc;
    double a1, a2, b0, b1, b2;
};

class BiquadCoefficients : public ::testing::TestWithParam<CoefficientCase> {};

TEST_P(BiquadCoefficients, MatchToThreeSignificantDigits) {
    const CoefficientCase& c = GetParam();
    BiquadFilter f;
    // Leftover state, to show that a design also zeroes the state and not just the coefficients.
    f.m_z1 = 5.0f;
    f.m_z2 = 7.0f;
    if (c.highPass) {
        f.DesignHighPass(c.fs, c.fc);
    } else {
        f.DesignLowPass(c.fs, c.fc);
    }
    EXPECT_TRUE(ThreeDigits(f.m_a1, c.a1));
    EXPECT_TRUE(ThreeDigits(f.m_a2, c.a2));
    EXPECT_TRUE(ThreeDigits(f.m_b0, c.b0));
    EXPECT_TRUE(ThreeDigits(f.m_b1, c.b1));
    EXPECT_TRUE(ThreeDigits(f.m_b2, c.b2));
    EXPECT_EQ(f.m_b2, f.m_b0);
    EXPECT_EQ(f.m_z1, 0.0f);
    EXPECT_EQ(f.m_z2, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(At44100, BiquadCoefficients,
                         ::testing::Values(CoefficientCase{"HighPass8000", true, 44100.0f, 8000.0f,
                                                           -0.509, 0.218, 0.432, -0.863, 0.432},
                                           CoefficientCase{"LowPass50", false, 44100.0f, 50.0f,
                                                           -1.99, 0.990, 1.26e-5, 2.52e-5,
                                                           1.26e-5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BiquadFilter, LowPassFeedForwardIsTwiceTheFirstCoefficient) {
    BiquadFilter f;
    f.DesignLowPass(100.0f, 20.0f);
    // Doubling a float is exact here, so equality can be demanded instead of a tolerance.
    EXPECT_EQ(f.m_b1, static_cast<float>(2.0 * double(f.m_b0)));
    f.DesignHighPass(44100.0f, 8000.0f);
    EXPECT_EQ(f.m_b1, static_cast<float>(-2.0 * double(f.m_b0)));
}

TEST(BiquadFilter, ClearedSectionOutputsZero) {
    BiquadFilter f;
    f.DesignLowPass(44100.0f, 50.0f);
    // Leaves non-zero state behind. Clear has to wipe that too, or the first output below would
    // still carry it even with all coefficients at zero.
    f.Process(1.0f);
    f.Clear();
    EXPECT_EQ(f.m_a1, 0.0f);
    EXPECT_EQ(f.m_a2, 0.0f);
    EXPECT_EQ(f.m_b0, 0.0f);
    EXPECT_EQ(f.m_b1, 0.0f);
    EXPECT_EQ(f.m_b2, 0.0f);
    for (float x : {1.0f, -0.5f, 0.25f, 1e6f}) EXPECT_EQ(f.Process(x), 0.0f);
}

TEST(BiquadFilter, ResetZeroesTheStateAndKeepsTheCoefficients) {
    BiquadFilter f;
    f.DesignLowPass(44100.0f, 50.0f);
    const BiquadFilter designed = f;
    f.Process(0.75f);
    f.Process(-0.25f);
    // Makes sure there is state to clear; otherwise the checks after Reset would prove nothing.
    EXPECT_NE(f.m_z1, 0.0f);
    f.Reset();
    EXPECT_EQ(f.m_z1, 0.0f);
    EXPECT_EQ(f.m_z2, 0.0f);
    EXPECT_EQ(f.m_a1, designed.m_a1);
    EXPECT_EQ(f.m_a2, designed.m_a2);
    EXPECT_EQ(f.m_b0, designed.m_b0);
    EXPECT_EQ(f.m_b1, designed.m_b1);
    EXPECT_EQ(f.m_b2, designed.m_b2);
}

// The transposed direct form II equals the difference equation
// y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2] (up to rounding).
TEST(BiquadFilter, ProcessRealisesTheDifferenceEquation) {
    BiquadFilter f;
    f.DesignLowPass(1000.0f, 100.0f);
    std::vector<double> x = {1.0, 0.0, -0.5, 0.25, 0.75, 0.0, 0.0, -1.0, 0.5, 0.125};
    // The reference keeps its own history in double and never takes in the filter's output, so the
    // two recursions run independently and differ only by the filter's float rounding.
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (double xn : x) {
        const double y = f.m_b0 * xn + f.m_b1 * x1 + f.m_b2 * x2 - f.m_a1 * y1 - f.m_a2 * y2;
        const float got = f.Process(float(xn));
        EXPECT_NEAR(got, y, 1e-6);
        // The older value is moved on before the newer one overwrites it.
        x2 = x1;
        x1 = xn;
        y2 = y1;
        y1 = y;
    }
}

// Coefficients and state are set by hand so that one step can be worked out exactly. The output y
// (about 0.733) is rounded to float first, and both new state values use that rounded y; z1 also
// takes the old z2, so it must be computed before z2 is replaced.
TEST(BiquadFilter, ProcessRoundsEachStepToFloat) {
    BiquadFilter f;
    f.m_b0 = 0.1f;
    f.m_b1 = 0.2f;
    f.m_b2 = 0.3f;
    f.m_a1 = -0.4f;
    f.m_a2 = 0.05f;
    f.m_z1 = 0.7f;
    f.m_z2 = 0.9f;
    const float x = 0.33f;
    const float y = float(double(0.1f) * double(x) + double(0.7f));
    const float z1 = float((double(0.9f) - double(-0.4f) * double(y)) + double(0.2f) * double(x));
    const float z2 = float(double(0.3f) * double(x) - double(0.05f) * double(y));
    EXPECT_EQ(f.Process(x), y);
    EXPECT_EQ(f.m_z1, z1);
    EXPECT_EQ(f.m_z2, z2);
}

TEST(BiquadFilter, LowPassPassesDirectCurrentWithUnitGain) {
    BiquadFilter f;
    // The gain for a constant input is (b0+b1+b2)/(1+a1+a2). With this low cutoff both sums are
    // only about 5e-5, so a rounding error near 6e-8 in a1 already shifts the gain by about 0.1
    // percent, hence the wide tolerance below.
    f.DesignLowPass(44100.0f, 50.0f);
    float y = 0.0f;
    for (int i = 0; i < 44100; ++i) y = f.Process(1.0f);
    // The float coefficients put the gain within a few parts in a thousand of 1.
    EXPECT_NEAR(y, 1.0f, 1e-2);
}

TEST(BiquadFilter, HighPassBlocksDirectCurrent) {
    BiquadFilter f;
    f.DesignHighPass(44100.0f, 8000.0f);
    float y = 1.0f;
    // The feed-forward coefficients b0, -2*b0 and b0 sum to zero, so a constant input dies away
    // once the start-up transient has decayed; a tenth of a second is ample at this cutoff.
    for (int i = 0; i < 4410; ++i) y = f.Process(1.0f);
    EXPECT_NEAR(y, 0.0f, 1e-5);
}

// The designs step by step: pi, the angle, its tangent and (low-pass) its reciprocal rounded to
// float; the denominator and the coefficients' products in double, each coefficient rounded.
struct DesignCase {
    bool highPass;
    float fs;
    float fc;
};

// GoogleTest finds this by argument-dependent lookup and uses it to describe the failing case.
void PrintTo(const DesignCase& c, std::ostream* os) {
    *os << (c.highPass ? "high-pass " : "low-pass ") << c.fc << " Hz at " << c.fs << " Hz";
}

// Using the tangent for a high-pass and its reciprocal for a low-pass lets both share one
// denominator, with only the signs of b1 and a1 differing. For 8000 Hz at 44100 Hz the angle is
// about 0.570, its tangent 0.641 and the denominator 2.316, giving b0 of about 0.432.
BiquadFilter StepwiseDesign(const DesignCase& c) {
    const double sqrt2 = std::sqrt(2.0);
    const float pi = float(4.0 * double(float(std::atan(1.0))));
    const float w = float((double(pi) * double(c.fc)) / double(c.fs));
    const float t = float(std::tan(double(w)));
    const float k = c.highPass ? t : float(1.0 / double(t));
    const double d = (sqrt2 * double(k) + 1.0) + double(k) * double(k);
    BiquadFilter f;
    f.m_b0 = float(1.0 / d);
    // This and the later coefficients multiply the already rounded b0 instead of dividing by d
    // again, which could change the last bit.
    f.m_b1 = float((c.highPass ? -2.0 : 2.0) * double(f.m_b0));
    f.m_b2 = f.m_b0;
    const double kk = double(k) * double(k);
    f.m_a1 = float(2.0 * (c.highPass ? kk - 1.0 : 1.0 - kk) * double(f.m_b0));
    f.m_a2 = float(((1.0 - sqrt2 * double(k)) + kk) * double(f.m_b0));
    return f;
}

class BiquadDesignRounding : public ::testing::TestWithParam<DesignCase> {};

TEST_P(BiquadDesignRounding, EveryCoefficientMatchesTheStepwiseDesignBitForBit) {
    const DesignCase& c = GetParam();
    BiquadFilter f;
    if (c.highPass) {
        f.DesignHighPass(c.fs, c.fc);
    } else {
        f.DesignLowPass(c.fs, c.fc);
    }
    const BiquadFilter expected = StepwiseDesign(c);
    EXPECT_EQ(f.m_a1, expected.m_a1);
    EXPECT_EQ(f.m_a2, expected.m_a2);
    EXPECT_EQ(f.m_b0, expected.m_b0);
    EXPECT_EQ(f.m_b1, expected.m_b1);
    EXPECT_EQ(f.m_b2, expected.m_b2);
}

// The sections the system designs: the envelope's at several input rates, the 20 Hz and
// 0.5 Hz smoothing at envelope rates near 100 Hz.
INSTANTIATE_TEST_SUITE_P(
    SystemSections, BiquadDesignRounding,
    ::testing::Values(DesignCase{true, 44100.0f, 8000.0f}, DesignCase{true, 22050.0f, 8000.0f},
                      DesignCase{true, 96000.0f, 8000.0f}, DesignCase{true, 16001.0f, 8000.0f},
                      DesignCase{false, 44100.0f, 50.0f},
                      DesignCase{false, 22050.0f, float((22050.0 * 0.5) / 221)},
                      DesignCase{false, 11025.0f, float((11025.0 * 0.5) / 110)},
                      DesignCase{false, 100.0f, 20.0f}, DesignCase{false, 22050.0f / 221, 20.0f},
                      DesignCase{false, 100.0f, 0.5f}, DesignCase{false, 11025.0f / 110, 0.5f}));

struct SmoothingCase {
    float fs;
    float fc;
    std::size_t n;
};

void PrintTo(const SmoothingCase& c, std::ostream* os) {
    *os << c.n << " values, " << c.fc << " Hz at " << c.fs << " Hz";
}

class ZeroPhaseSmoothing : public ::testing::TestWithParam<SmoothingCase> {};

// One section, forward from a zero state, reset, backward over its own output in place.
TEST_P(ZeroPhaseSmoothing, EqualsTheForwardAndBackwardPassesBitForBit) {
    const SmoothingCase& c = GetParam();
    FloatSeries x(c.n);
    for (std::size_t i = 0; i < c.n; ++i) {
        // A steady sine plus a cosine whose frequency climbs with i: its phase step of roughly
        // 0.022*i passes pi near i = 143, so longer series exercise the filter over the whole
        // band.
        x[i] = float(std::sin(0.37 * double(i)) + 0.5 * std::cos(0.011 * double(i * i)));
    }
    FloatSeries smoothed(3, 9.0f);  // replaced whatever it held
    ZeroPhaseLowPass(x, c.fs, c.fc, smoothed);
    const FloatSeries expected = enginetest::PlainZeroPhase(x, c.fs, c.fc);
    // Fatal, because the loop below indexes smoothed up to n.
    ASSERT_EQ(smoothed.size(), c.n);
    for (std::size_t i = 0; i < c.n; ++i) ASSERT_EQ(smoothed[i], expected[i]) << i;
}

// Lengths 0 and 1 cover the empty series and one where both passes see a single value; 22050/221
// gives a rate of about 99.77 Hz, which isn't a whole number.
INSTANTIATE_TEST_SUITE_P(Cutoffs, ZeroPhaseSmoothing,
                         ::testing::Values(SmoothingCase{100.0f, 20.0f, 0},
                                           SmoothingCase{100.0f, 20.0f, 1},
                                           SmoothingCase{100.0f, 20.0f, 2000},
                                           SmoothingCase{22050.0f / 221, 20.0f, 777},
                                           SmoothingCase{100.0f, 0.5f, 3000}));

}  // namespace
