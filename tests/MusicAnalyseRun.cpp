/*
 * Runs child programs for the tests, then reads a run's output back from its log files once the
 * child has ended.
 */
#include "MusicAnalyseRun.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace tavlotest {

namespace fs = std::filesystem;

// `logDir` must be the one given to MusicAnalyseOptions, which picks the same two file names.
AnalyseRun CollectRun(const ChildExit& exit, const fs::path& logDir) {
    return {exit, ReadFile(logDir / "out.txt"), ReadFile(logDir / "err.txt")};
}

AnalyseRun RunMusicAnalyse(const fs::path& dir, const std::vector<std::string>& arguments,
                           const fs::path& standardInput) {
    // A sibling directory keeps the logs out of Listing(dir): /tmp/x gives /tmp/x.logs. With a
    // trailing slash the filename is empty, so /tmp/x/ would put .logs inside it.
    const fs::path logDir = dir.parent_path() / (dir.filename().string() + ".logs");
    fs::create_directories(logDir);
    ChildOptions options = MusicAnalyseOptions(dir, logDir, arguments);
    options.standardInput = standardInput;
    return CollectRun(RunChild(options), logDir);
}

std::set<std::string> Listing(const fs::path& dir) {
    std::set<std::string> names;
    // Not recursive; throws if `dir` cannot be opened.
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
    return names;
}

void RunProjectScript(const std::string& name, const std::vector<std::string>& arguments) {
    ChildOptions options;
    options.argv = {"python3", std::string(TAVLO_SOURCE_DIR) + "/scripts/" + name};
    options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
    const ChildExit exit = RunChild(options);
    // A fatal failure returns only from this function, so the calling test runs on unless it
    // checks HasFatalFailure.
    ASSERT_TRUE(exit.exited && exit.code == 0) << name << ": " << exit.Describe();
}

}  // namespace tavlotest
