// The words of the picture: title parts and safe text for Cairo.
#pragma once

#include <string>

// Cairo refuses invalid UTF-8 (and then draws nothing more), so every invalid byte becomes '?'.
std::string SanitiseUtf8(const std::string& text);

// The song's duration as the summary shows it ("3:25.4", rounded to the tenth; DurationText),
// or "duration unknown".
std::string FormatDuration(double seconds);

// "120.3 BPM", or "tempo unknown" for a tempo that is not a positive finite number.
std::string FormatTempo(float tempo);
