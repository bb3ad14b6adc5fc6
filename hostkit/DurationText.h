// A song's duration as every display shows it (the summary, the progress bar, the picture):
// minutes, seconds and tenths, rounded to the tenth.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>

// "1:05.3" for 65.25 s; "1:02:03.4" from an hour on; "0:00.0" for anything not above 0.
inline std::string DurationText(double seconds) {
    const long long tenths = seconds > 0.0 ? std::llround(seconds * 10.0) : 0;
    const long long whole = tenths / 10;
    char text[48];
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%lld", whole / 3600, whole / 60 % 60,
                      whole % 60, tenths % 10);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld.%lld", whole / 60, whole % 60, tenths % 10);
    }
    return text;
}
