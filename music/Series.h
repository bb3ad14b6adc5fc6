// The growable series the analysis works with.
#pragma once

#include <cstdint>
#include <vector>

using FloatSeries = std::vector<float>;    // envelopes, hint and loudness series, mono copy
using DoubleSeries = std::vector<double>;  // per-packet statistics
using SamplePacket = std::vector<int16_t>; // one packet of signed 16-bit mono samples
