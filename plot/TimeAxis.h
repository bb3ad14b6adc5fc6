// Tick positions and labels of the time axis.
#pragma once

#include <string>
#include <vector>

struct TimeTick {
    double seconds;
    std::string label;
};

// Evenly spaced ticks from 0 to spanSeconds, at most maxTicks of them (at least 2), on a round
// step: 1-2-5 multiples of a power of ten below a minute, clock steps (5 s, 15 s, 1 min, ...)
// above. Labels are seconds for spans under a minute, "mm:ss" otherwise.
std::vector<TimeTick> TimeTicks(double spanSeconds, int maxTicks);

// The round step TimeTicks uses.
double TimeTickStep(double spanSeconds, int maxTicks);

// "mm:ss" of a time rounded to whole seconds; minutes grow past 99 for very long streams.
std::string FormatClock(double seconds);
