// Songs longer than a day: the analysis holds a few kilobytes for every second of song (see
// the README), so without a bound a file that claims a long enough song would take all the
// memory there is. A session analyses the first kLongestSongHours of a longer song and drops
// the rest; the hosts say so with a warning.
#pragma once

#include <cstdint>
#include <string>

constexpr int kLongestSongHours = 24;

constexpr int64_t LongestSongFrames(int rate) { return int64_t(kLongestSongHours) * 3600 * rate; }

// "longer than 24 hours: only its first 24 hours are analysed"
inline std::string LongSongWarning() {
    const std::string hours = std::to_string(kLongestSongHours);
    return "longer than " + hours + " hours: only its first " + hours + " hours are analysed";
}
