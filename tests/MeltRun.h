// melt (MLT's command-line renderer) run by the suites, within a bound and once more after a
// hang.
//
// MLT 7.12's avformat consumer marks itself running only after it has started its thread:
// a thread that reaches its loop before that finds it not running, ends at once with nothing
// written, and melt then waits for it for ever (a few renders in a hundred when many run at
// once; its XML consumer sets the mark first and never hangs). So a melt that has not ended
// within kMeltSeconds is killed and run once more; when that one hangs too the test fails,
// naming the command.
#pragma once

#include <filesystem>
#include <string>

#include "ShellCommand.h"

namespace hosttest {

// A bound on a hang: the suites' renders take a few seconds.
constexpr double kMeltSeconds = 120;

// Runs `melt -quiet <arguments>` (from `workingDirectory` when it is given), each run within
// `seconds`.
CommandResult RunMelt(const std::string& arguments,
                      const std::filesystem::path& workingDirectory = {},
                      double seconds = kMeltSeconds);

}  // namespace hosttest
