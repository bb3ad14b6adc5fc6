// The zero-phase smoothing of the tempo, hint and loudness analysis written out step by step on
// one section: cleared, designed, run forward, reset, run backward in place. The suites hold the
// analysis functions to it bit for bit.
#pragma once

#include <cstddef>

#include "music/BiquadFilter.h"
#include "music/Series.h"

namespace enginetest {

inline FloatSeries PlainZeroPhase(const FloatSeries& x, float fs, float fc) {
    FloatSeries y(x.size(), 0.0f);
    BiquadFilter section;
    section.Clear();
    section.DesignLowPass(fs, fc);
    for (std::size_t i = 0; i < x.size(); ++i) y[i] = section.Process(x[i]);
    section.Reset();
    for (std::size_t i = x.size(); i > 0; --i) y[i - 1] = section.Process(y[i - 1]);
    return y;
}

}  // namespace enginetest
