/*
 * Timecode goes between frame numbers and labels in integer arithmetic, so no rounding error
 * builds up with length, while clock text is rounded once from seconds. DroppedLabels gives both
 * timecode directions the number of labels a minute skips; a zero there lets the same code serve
 * rates without drop-frame.
 */
#include "markers/Timecode.h"

#include <cmath>
#include <cstdio>

namespace {

// Labels skipped at each minute not divisible by ten: 2 at 29.97, 4 at 59.94.
int DroppedLabels(const FrameRate& rate) { return rate.DropFrame() ? rate.TimecodeBase() / 15 : 0; }

int Digits(const std::string& text, size_t at) {
    if (at + 2 > text.size()) return -1;
    const char a = text[at];
    const char b = text[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
    return (a - '0') * 10 + (b - '0');
}

}  // namespace

std::string FormatTimecode(int64_t frame, const FrameRate& rate) {
    const int base = rate.TimecodeBase();
    const int drop = DroppedLabels(rate);
    int64_t label = frame;  // the frame as its label counts, with the skipped labels added
    if (drop > 0) {
        // The first minute of each ten skips nothing and so is `drop` frames longer, hence the
        // offset below. At 29.97 a minute has 1798 frames and ten have 17982; frame 1800 gains 2
        // labels, becomes 1802 and reads 00:01:00;02.
        const int64_t perMinute = 60LL * base - drop;
        const int64_t perTenMinutes = 10 * perMinute + drop;
        const int64_t tens = frame / perTenMinutes;
        const int64_t rest = frame % perTenMinutes;
        label += 9LL * drop * tens;
        if (rest >= drop) label += drop * ((rest - drop) / perMinute);
    }
    const int64_t ff = label % base;
    const int64_t totalSeconds = label / base;
    char text[48];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld%c%02lld",
                  static_cast<long long>(totalSeconds / 3600),
                  static_cast<long long>(totalSeconds / 60 % 60),
                  static_cast<long long>(totalSeconds % 60), drop > 0 ? ';' : ':',
                  static_cast<long long>(ff));
    return text;
}

int64_t ParseTimecode(const std::string& label, const FrameRate& rate) {
    const int drop = DroppedLabels(rate);
    if (label.size() != 11 || label[2] != ':' || label[5] != ':' ||
        label[8] != (drop > 0 ? ';' : ':'))
        return -1;
    const int hh = Digits(label, 0);
    const int mm = Digits(label, 3);
    const int ss = Digits(label, 6);
    const int ff = Digits(label, 9);
    const int base = rate.TimecodeBase();
    if (hh < 0 || mm < 0 || mm > 59 || ss < 0 || ss > 59 || ff < 0 || ff >= base) return -1;
    const int64_t minutes = 60LL * hh + mm;
    if (drop > 0 && ss == 0 && ff < drop && mm % 10 != 0) return -1;
    // Takes back the labels skipped in nine minutes of every ten: 00:01:00;02 at 29.97 gives 1802
    // - 2 = 1800.
    return (minutes * 60 + ss) * base + ff - drop * (minutes - minutes / 10);
}

std::string FormatClock(double seconds) {
    // Rounding before the split lets a carry reach the higher fields: 59.9996 s becomes 60000 ms
    // and reads 00:01:00.000.
    const long long millis = std::llround(seconds * 1000.0);
    char text[48];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld", millis / 3600000,
                  millis / 60000 % 60, millis / 1000 % 60, millis % 1000);
    return text;
}
