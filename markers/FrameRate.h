// The video frame rates editors' projects use, and the frame a time falls on.
//
//   FrameRate rate;
//   if (!ParseFrameRate("29.97", rate, why)) ...;   // or "30000/1001"
//   const int64_t frame = rate.FrameAt(12.34);      // nearest frame
#pragma once

#include <cstdint>
#include <string>

struct FrameRate {
    int num = 25;  // frames per `den` seconds: 30000/1001 for 29.97
    int den = 1;

    double Fps() const { return static_cast<double>(num) / den; }
    // The frame nearest to `seconds`.
    int64_t FrameAt(double seconds) const;
    // When frame `frame` starts, in seconds.
    double SecondsAt(int64_t frame) const { return static_cast<double>(frame) * den / num; }
    // The frames counted per timecode second: 24, 25, 30, 50 or 60.
    int TimecodeBase() const { return (num + den / 2) / den; }
    // 29.97 and 59.94 count in drop-frame timecode; 23.976 counts as 24 without dropping.
    bool DropFrame() const { return den == 1001 && TimecodeBase() % 30 == 0; }
    // "25", "29.97", "23.976": the rate as editors name it.
    std::string Name() const;

    bool operator==(const FrameRate&) const = default;
};

// The accepted rates, as "23.976, 24, 25, 29.97, 30, 50, 59.94, 60" for messages.
const char* AcceptedFrameRates();

// "23.976", "24", "25", "29.97", "30", "50", "59.94", "60", or a fraction of the same value
// ("24000/1001", "25/1", "50/2"). False with a reason in `why` for anything else.
bool ParseFrameRate(const std::string& text, FrameRate& rate, std::string& why);
