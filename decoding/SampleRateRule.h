// The sample rates the analyser takes as they are, and where others are brought.
#pragma once

constexpr int kLowestPassedRate = 1001;
constexpr int kHighestPassedRate = 99999;
constexpr int kRateForTooHigh = 96000;
constexpr int kRateForTooLow = 8000;

// Above this a rate is refused: swresample's filter grows with the ratio of the rates, so a
// header claiming billions of frames per second would make it allocate gigabytes and take
// seconds to build. Ten megahertz is far beyond any audio and costs some tens of megabytes.
constexpr int kHighestSourceRate = 10000000;

constexpr int DeliveredRateFor(int sourceRate) {
    if (sourceRate > kHighestPassedRate) return kRateForTooHigh;
    if (sourceRate < kLowestPassedRate) return kRateForTooLow;
    return sourceRate;
}
