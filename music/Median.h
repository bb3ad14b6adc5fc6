// The median of a float series: the element at index size/2 of a sorted copy.
#pragma once

#include "music/Series.h"

float Median(const FloatSeries& x);
