// The steps of the tempo estimate that work on lags: the searched lag range, the choice of the
// beat lag from the autocorrelation, and its conversion to a tempo folded towards 70-140 BPM.
#pragma once

#include <cstdint>

#include "music/Series.h"

// Lags, in envelope samples, of 280 BPM (lmin) and 17.5 BPM (lmax).
struct TempoLagRange {
    int32_t lmin = 0;
    int32_t lmax = 0;
};

// The lag range at envFS; false when envFS is not a positive finite rate whose lags fit in
// 32 bits.
bool TempoLagRangeFor(float envFS, TempoLagRange& range);

// The raw autocorrelation of smoothed, indexed by lag: for each lag of the range below n, the
// double sum of smoothed[j] * smoothed[j + lag] in order of j, rounded to float. Lags below
// lmin stay 0; lags at or beyond n have no products, correlate to 0 and are not stored.
FloatSeries TempoAutocorrelation(const FloatSeries& smoothed, const TempoLagRange& range);

// The lag of the largest strict local maximum with a positive value among lmin + 1 to
// lmax - 1 (the smallest lag among equal maxima); the middle lag when there is none.
// correlation is indexed by lag; lags at or beyond its size count as 0.
int32_t ChooseTempoLag(const FloatSeries& correlation, const TempoLagRange& range);

// One folding step towards 70-140 BPM: x4 below 35, x2 below 70, x0.5 above 140.
float FoldTempo(float tempo);

// The folded tempo of a beat period of lag envelope samples.
float TempoFromLag(int32_t lag, float envFS);
