// The test a host makes of each file it is asked to write before any analysis runs, so
// that a song is not analysed only to find that its results cannot be saved.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

// Why `file` cannot be written by the data store's writer (AtomicFileWrite), as one line
// ("cannot write F: 'F' is a pipe, not a regular file", "... No such file or directory");
// nothing when it can be.
std::optional<std::string> WhyCannotWrite(const std::filesystem::path& file);
