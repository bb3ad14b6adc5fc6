// The test a host makes of each file it is asked to write before any analysis runs, so
// that a song is not analysed only to find that its results cannot be saved.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

// Why `file` cannot be written, as one line ("cannot write F: it is a directory", "... no
// such directory D", "... Permission denied (D)"); nothing when it can be.
std::optional<std::string> WhyCannotWrite(const std::filesystem::path& file);
