/*
 * Renders an MLT project through a shell command, and does so a second time when the first run
 * hung or left no output. RunMelt deletes any old output before each run, because MissedStart
 * judges a run by the file it finds afterwards. A second miss is added to the current test's
 * failures, and the caller still gets the last run's result.
 */
#include "MeltRun.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <system_error>

namespace hosttest {

namespace {

// Why a run of melt is not taken as its render: empty when it is.
std::string MissedStart(const CommandResult& run, const std::filesystem::path& output,
                        double seconds) {
    if (run.timedOut) {
        std::ostringstream why;
        why << "had not ended within " << seconds << " s and was killed";
        return why.str();
    }
    std::error_code error;
    const auto size = std::filesystem::file_size(output, error);
    // A non-zero exit does not count as a missed start, so it is not run again; the caller finds
    // it in the result.
    if (run.exitCode == 0 && (error || size == 0)) return "ended but wrote nothing";
    return "";
}

}  // namespace

CommandResult RunMelt(const MeltRender& render, double seconds) {
    // Only the shell changes into the working directory, so this process needs the joined path to
    // find a relative output.
    const std::filesystem::path output =
        render.output.is_absolute() || render.workingDirectory.empty()
            ? render.output
            : render.workingDirectory / render.output;
    const std::string command =
        (render.workingDirectory.empty() ? std::string()
                                         : "cd " + Quoted(render.workingDirectory) + " && ") +
        "melt -quiet " + Quoted(render.project) + " -consumer " +
        Quoted(render.consumer + ":" + render.output.string()) + " " + render.properties;
    // No earlier file passes for this run's.
    std::error_code ignored;
    std::filesystem::remove(output, ignored);
    CommandResult result = RunCommandWithin(command, seconds);
    const std::string first = MissedStart(result, output, seconds);
    if (first.empty()) return result;
    std::cerr << "melt " << first << " (as when MLT's avformat consumer misses its start); "
              << "running it again: " << command << std::endl;
    testing::Test::RecordProperty("melt_run_again", command);
    std::filesystem::remove(output, ignored);
    result = RunCommandWithin(command, seconds);
    const std::string second = MissedStart(result, output, seconds);
    if (!second.empty())
        ADD_FAILURE() << "melt " << first << ", and run again " << second << ": " << command;
    return result;
}

}  // namespace hosttest
