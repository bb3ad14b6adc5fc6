// The tests a host makes of each file it is asked to write before any analysis runs, so
// that a song is not analysed only to find that its results cannot be saved.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

// Why `file` cannot be written by the data store's writer (AtomicFileWrite), as one line
// ("cannot write F: 'F' is a pipe, not a regular file", "... No such file or directory");
// nothing when it can be.
std::optional<std::string> WhyCannotWrite(const std::filesystem::path& file);

// The writer's reason about `file` as said of it ("it is a pipe, not a regular file"), not
// by its name ("'F' is a pipe, ...").
std::string ReasonAboutFile(const std::filesystem::path& file, std::string reason);

// One spelling for every way of naming a file ("a.wav", "./a.wav", "/here/a.wav", a name
// through a link to its folder), so that two names of one file are seen as one.
std::filesystem::path SameFileKey(const std::filesystem::path& path);

// Why the analyser would refuse `file` as the name of a file it writes (the data file, the
// label track): a name of more than MAX_PATH (260) characters. Nothing when it takes it.
std::optional<std::string> WhyAnalyserRefusesName(const std::filesystem::path& file);
