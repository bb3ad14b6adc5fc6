// Reading a whole regular file that is known to be small, refusing one beyond a bound, so
// that a file planted or grown by mistake never takes the memory a run has.
#pragma once

#include <cstddef>
#include <string>

// The largest record kept beside a data file: one is a few hundred bytes, and a path of the
// longest kind (4095 bytes, twice over and in hex) well under 64 KiB.
inline constexpr size_t kLargestRecord = 64 * 1024;
// The largest data file, label track or picture read back: an hour of densely hinted song
// makes a data file of 1.1 MB, so this is over 200 hours' worth.
inline constexpr size_t kLargestResultFile = 256 * 1024 * 1024;

// The file's bytes, when it is a regular file of at most `limit` bytes (never waiting on a
// pipe put at its name); false, with the reason in `why`, otherwise.
bool ReadFileAtMost(const std::string& path, size_t limit, std::string& bytes, std::string& why);
