/*
 * Compares the two lengths first, then walks the pairs in order and stops at the first non-finite
 * number, checking a pair's time before its value.
 */
#include "datastore/SeriesFault.h"

#include <cmath>

std::string SeriesFault(const std::string& name, const TimedSeries& series) {
    if (series.time.size() != series.value.size()) {
        return name + " has " + std::to_string(series.time.size()) + " times but " +
               std::to_string(series.value.size()) + " values";
    }
    // Equal lengths let one index serve both arrays; an empty series passes.
    for (std::size_t i = 0; i < series.time.size(); ++i) {
        if (!std::isfinite(series.time[i])) {
            return name + ".time[" + std::to_string(i) + "] is not finite";
        }
        if (!std::isfinite(series.value[i])) {
            return name + ".value[" + std::to_string(i) + "] is not finite";
        }
    }
    return {};
}
