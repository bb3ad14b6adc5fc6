// Paths are handed to the system as C strings, which end at the first NUL: a path holding
// one would open, or write over, the file named by the bytes before it. Every entry that
// takes a path from outside (a list, an argument, a Python call) refuses such a path with
// the same words Python's os module uses.
#pragma once

#include <string_view>

inline constexpr const char* kEmbeddedNul = "embedded null byte";

inline bool HoldsNul(std::string_view path) { return path.find('\0') != std::string_view::npos; }
