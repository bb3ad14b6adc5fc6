// Times as editors write them: SMPTE timecode at a frame rate, and MLT's clock.
#pragma once

#include <cstdint>
#include <string>

#include "markers/FrameRate.h"

// "HH:MM:SS:FF" for frame `frame` (from 0) at `rate`; at 29.97 and 59.94 drop-frame
// timecode, "HH:MM:SS;FF", which skips the labels :00 and :01 (:00 to :03 at 59.94) of every
// minute not divisible by ten, so that the label keeps to the wall clock.
std::string FormatTimecode(int64_t frame, const FrameRate& rate);

// The frame a timecode label names at `rate` (the inverse of FormatTimecode); -1 for a label
// that is not one (bad digits, a frame past the rate, a label that drop-frame skips).
int64_t ParseTimecode(const std::string& label, const FrameRate& rate);

// "HH:MM:SS.mmm", the clock notation of MLT and Shotcut, to the nearest millisecond.
std::string FormatClock(double seconds);
