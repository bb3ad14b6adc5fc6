// Shell command lines run by the suites (ffmpeg, ffprobe, melt, gst-launch, the programs under
// test), each within a time bound: one that does not end is killed with everything it
// started, and the test says which command it was instead of hanging the run.
#pragma once

#include <filesystem>
#include <string>

namespace hosttest {

// What a command line did: its exit status (-1 when killed by a signal or at its bound) and
// what it wrote to standard output and standard error.
struct CommandResult {
    int exitCode = -1;
    bool timedOut = false;  // it had not ended within its bound and was killed
    std::string out;
    std::string err;
};

// The bound of a command that gives none: a bound on a hang, far beyond any command's need.
constexpr double kCommandSeconds = 300;

// Runs a shell command line with standard input from /dev/null, in a process group of its
// own; when it has not ended within `seconds`, the whole group is killed and the result is
// timedOut (err then ends in a line that says so). The test is not failed here.
CommandResult RunCommandWithin(const std::string& commandLine, double seconds);

// RunCommandWithin(commandLine, seconds), and a failure of the test that names the command
// when it had to be killed.
CommandResult RunCommand(const std::string& commandLine, double seconds = kCommandSeconds);

// The path in single quotes for the shell.
std::string Quoted(const std::filesystem::path& path);

}  // namespace hosttest
