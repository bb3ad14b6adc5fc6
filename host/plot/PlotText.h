// The words of the picture: title parts and safe text for Cairo.
#pragma once

#include <string>

// Cairo refuses invalid UTF-8 (and then draws nothing more), so every invalid byte becomes '?'.
std::string SanitiseUtf8(const std::string& text);

// "12.3 s" below a minute ("0.45 s" below a second), "03:25 (205.4 s)" from a minute on.
std::string FormatDuration(double seconds);

// "120.3 BPM", or "tempo unknown" for a tempo that is not a positive finite number.
std::string FormatTempo(float tempo);
