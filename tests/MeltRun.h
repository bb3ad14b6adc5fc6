// melt (MLT's command-line renderer) run by the suites, within a bound, and once more after a
// run that missed its start.
//
// MLT 7.12's avformat consumer marks itself running only after it has started its thread: a
// thread that reaches its loop before that finds it not running and ends at once, with
// nothing written. melt then either waits for ever (the mark set after the thread ended) or
// ends with status 0 and an empty file (the mark set in between); a few renders in a hundred
// do so when many run at once, whatever the project. Its XML consumer sets the mark first and
// does neither. So a melt that has not ended within the bound is killed, and one that wrote
// nothing is not believed: each is run once more, and the test fails, naming the command,
// when the second run does the same.
#pragma once

#include <filesystem>
#include <string>

#include "ShellCommand.h"

namespace hosttest {

// A bound on a hang: the suites' renders take a few seconds.
constexpr double kMeltSeconds = 120;

struct MeltRender {
    std::filesystem::path project;
    std::string consumer;  // "avformat", "xml"
    std::filesystem::path output;
    std::string properties;                  // the consumer's, e.g. "vcodec=libx264 an=1"
    std::filesystem::path workingDirectory;  // empty: the suite's own
};

// Runs `melt -quiet PROJECT -consumer CONSUMER:OUTPUT PROPERTIES`, each run within `seconds`.
CommandResult RunMelt(const MeltRender& render, double seconds = kMeltSeconds);

}  // namespace hosttest
