#include <algorithm>

#include "markers/BeatGridFit.h"

namespace {

constexpr double kMatchSeconds = 0.05;       // seconds; hints lie within a few ms of an onset
constexpr double kMatchShareOfPeriod = 0.2;  // of the period, for grids faster than 240 BPM

}  // namespace

double BeatMatchSeconds(double period) {
    return std::min(kMatchSeconds, kMatchShareOfPeriod * period);
}
