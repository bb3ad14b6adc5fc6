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

// Below this a rate is refused: no audio is recorded so slowly, and bringing such a rate to
// kRateForTooLow would make every second of the file thousands of seconds of song (a header
// claiming 1 Hz turns 540 KB of samples into 75 hours).
constexpr int kLowestSourceRate = 1000;

constexpr int DeliveredRateFor(int sourceRate) {
    if (sourceRate > kHighestPassedRate) return kRateForTooHigh;
    if (sourceRate < kLowestPassedRate) return kRateForTooLow;
    return sourceRate;
}
