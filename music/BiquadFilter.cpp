/*
 * Computes the coefficients that Process applies to each sample. A design call must come before
 * filtering, since a cleared section outputs 0 for any input, and it also wipes the filter's
 * memory, so a redesign in mid-stream starts from silence.
 */
#include "music/BiquadFilter.h"

#include <cmath>

namespace {

const double kSqrt2 = std::sqrt(2.0);

// tan(pi * fc / fs) with pi, the angle and the tangent each rounded to float.
float PrewarpedTangent(float fs, float fc) {
    const float pi = static_cast<float>(4.0 * double(static_cast<float>(std::atan(1.0))));
    const float w = static_cast<float>((double(pi) * double(fc)) / double(fs));
    return static_cast<float>(std::tan(double(w)));
}

}  // namespace

void BiquadFilter::Clear() {
    m_a1 = m_a2 = m_b0 = m_b1 = m_b2 = 0.0f;
    m_z2 = m_z1 = 0.0f;
}

// Keeps the coefficients, so the same design can start on a new signal.
void BiquadFilter::Reset() { m_z2 = m_z1 = 0.0f; }

void BiquadFilter::DesignLowPass(const float& fs, const float& fc) {
    const float t = PrewarpedTangent(fs, fc);
    const float c = static_cast<float>(1.0 / double(t));
    const double cc = double(c) * double(c);
    const double d = (kSqrt2 * double(c) + 1.0) + cc;
    // With fc at a quarter of fs, t and c are about 1, d is about 3.414 and m_b0 about 0.293; m_a1
    // then nearly vanishes.
    m_b0 = static_cast<float>(1.0 / d);
    m_b1 = static_cast<float>(2.0 * double(m_b0));
    m_b2 = m_b0;
    m_a1 = static_cast<float>(2.0 * (1.0 - cc) * double(m_b0));
    m_a2 = static_cast<float>(((1.0 - kSqrt2 * double(c)) + cc) * double(m_b0));
    m_z2 = m_z1 = 0.0f;
}

void BiquadFilter::DesignHighPass(const float& fs, const float& fc) {
    // The tangent itself is used here, not its inverse as in the low-pass, which is why the signs
    // in m_b1 and m_a1 are reversed.
    const float c = PrewarpedTangent(fs, fc);
    const double cc = double(c) * double(c);
    const double d = (kSqrt2 * double(c) + 1.0) + cc;
    m_b0 = static_cast<float>(1.0 / d);
    m_b1 = static_cast<float>(-2.0 * double(m_b0));
    m_b2 = m_b0;
    m_a1 = static_cast<float>(2.0 * (cc - 1.0) * double(m_b0));
    m_a2 = static_cast<float>(((1.0 - kSqrt2 * double(c)) + cc) * double(m_b0));
    m_z2 = m_z1 = 0.0f;
}
