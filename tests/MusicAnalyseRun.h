// Running the built musicanalyse program (with the built analyser module) in a directory of
// the test's, and what a run leaves in that directory.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "ChildProcess.h"

#if !defined(TAVLO_MUSICANALYSE) || !defined(TAVLO_FILTER_MODULE) || !defined(TAVLO_SOURCE_DIR)
#error "the build names the program, the module and the source tree"
#endif

namespace tavlotest {

struct AnalyseRun {
    ChildExit exit;
    std::string out;
    std::string err;
};

// The command line of musicanalyse --no-progress with the built module, then `arguments`.
inline std::vector<std::string> MusicAnalyseCommand(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{TAVLO_MUSICANALYSE, "--module", TAVLO_FILTER_MODULE,
                                  "--no-progress"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
}

// Options for a run in `dir`; standard output and error go to files in `logDir`.
inline ChildOptions MusicAnalyseOptions(const std::filesystem::path& dir,
                                        const std::filesystem::path& logDir,
                                        const std::vector<std::string>& arguments) {
    ChildOptions options;
    options.argv = MusicAnalyseCommand(arguments);
    options.workingDirectory = dir;
    options.standardOutput = logDir / "out.txt";
    options.standardError = logDir / "err.txt";
    return options;
}

AnalyseRun CollectRun(const ChildExit& exit, const std::filesystem::path& logDir);

// Runs musicanalyse in `dir` to the end (logs beside it, in a directory of their own).
AnalyseRun RunMusicAnalyse(const std::filesystem::path& dir,
                           const std::vector<std::string>& arguments,
                           const std::filesystem::path& standardInput = {});

// The names of the entries of a directory.
std::set<std::string> Listing(const std::filesystem::path& dir);

// Runs one of the project's scripts (scripts/<name>) with the arguments; fails the test
// when it does not succeed.
void RunProjectScript(const std::string& name, const std::vector<std::string>& arguments);

}  // namespace tavlotest
