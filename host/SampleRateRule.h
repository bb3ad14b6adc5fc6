// The sample rates the analyser takes as they are, and where others are brought.
#pragma once

constexpr int kLowestPassedRate = 1001;
constexpr int kHighestPassedRate = 99999;
constexpr int kRateForTooHigh = 96000;
constexpr int kRateForTooLow = 8000;

constexpr int DeliveredRateFor(int sourceRate) {
    if (sourceRate > kHighestPassedRate) return kRateForTooHigh;
    if (sourceRate < kLowestPassedRate) return kRateForTooLow;
    return sourceRate;
}
