/*
 * Chooses a round tick step and labels its multiples from 0 up to the span. Since n ticks enclose
 * n - 1 intervals, the least step is the span divided by maxTicks - 1, rounded up to a clock step
 * for spans from a minute on and to a decimal step below. TimeTicks repeats the one-minute test to
 * pick the label style, so both tests have to use the same limit.
 */
#include "plot/TimeAxis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace {

constexpr double kMinute = 60.0;

double DecimalStep(double least) {
    // For a least step of 0.35 the decade is 0.1, and the first factor that reaches it is 5,
    // giving 0.5. The tolerance below keeps rounding in log10 and pow from skipping a factor that
    // fits exactly.
    const double decade = std::pow(10.0, std::floor(std::log10(least)));
    for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (factor * decade >= least * (1.0 - 1e-9)) {
            return factor * decade;
        }
    }
    return 10.0 * decade;
}

double ClockStep(double least) {
    static constexpr std::array<double, 14> kSteps{1,   2,   5,   10,  15,   30,   60,
                                                   120, 300, 600, 900, 1800, 3600, 7200};
    for (const double step : kSteps) {
        if (step >= least) {
            return step;
        }
    }
    // Past two hours the step is a round number of hours: 9000 s is 2.5 h, which becomes 5 h.
    return 3600.0 * DecimalStep(least / 3600.0);
}

std::string FormatSeconds(double seconds, double step) {
    // Just enough decimals to tell neighbouring ticks apart: 1 for a step of 0.5, 2 for 0.02. The
    // small subtraction keeps a rounding error at 0.1 from adding a digit.
    const int decimals = step >= 1.0 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, seconds);
    return text;
}

}  // namespace

double TimeTickStep(double spanSeconds, int maxTicks) {
    const double least = spanSeconds / std::max(1, maxTicks - 1);
    return spanSeconds >= kMinute ? ClockStep(least) : DecimalStep(least);
}

std::vector<TimeTick> TimeTicks(double spanSeconds, int maxTicks) {
    std::vector<TimeTick> ticks;
    if (!std::isfinite(spanSeconds) || spanSeconds <= 0.0) {
        return ticks;
    }
    maxTicks = std::max(2, maxTicks);
    const double step = TimeTickStep(spanSeconds, maxTicks);
    const bool clock = spanSeconds >= kMinute;
    // Multiplying the index (rather than adding steps) keeps 0.1-steps free of drift.
    for (int i = 0; i * step <= spanSeconds * (1.0 + 1e-9); ++i) {
        const double t = i * step;
        ticks.push_back({t, clock ? FormatClock(t) : FormatSeconds(t, step)});
    }
    return ticks;
}

std::string FormatClock(double seconds) {
    // Rounded before it is split, so 59.6 s reads 01:00 and not 00:60.
    const long long total = std::llround(std::max(0.0, seconds));
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld", total / 60, total % 60);
    return text;
}
