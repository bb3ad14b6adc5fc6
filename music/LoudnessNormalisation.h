// The two normalisations of the loudness curve. Both take every dsFactor-th value of the
// smoothed envelope (sampled at envFS) as a point, at the times i / envFS, into loudnessTime
// and loudnessValue; dsFactor must be positive.
#pragma once

#include <cstdint>

#include "music/Series.h"

// Each point's value becomes its rank among all points, evenly spaced from 0 (quietest) to 1
// (loudest); a single point gets 0.5. The outputs are replaced by the points.
void RankNormaliseLoudness(const FloatSeries& smoothed, float envFS, int32_t dsFactor,
                           FloatSeries& loudnessTime, FloatSeries& loudnessValue);

// Decibels of the root-mean-square, mapped so that the median point gets 0.5 and the loudest
// 1.0; anything more than one median-to-maximum span below the median is cut to 0. Writes the
// log line that announces it. The points are appended, and the mapping covers the whole value
// series.
void DecibelNormaliseLoudness(const FloatSeries& smoothed, float envFS, int32_t dsFactor,
                              FloatSeries& loudnessTime, FloatSeries& loudnessValue);
