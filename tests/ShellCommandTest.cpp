// The suites' command runner: a command that ends in time is left alone, one that does not is
// killed with everything it started and fails the test by name; melt is run once more after
// a hang, and a second hang fails the test.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "MeltRun.h"
#include "ScopedEnvironment.h"
#include "ShellCommand.h"
#include "TestSupport.h"

namespace {

using hosttest::CommandResult;
using hosttest::Quoted;

// Whether the process still runs (a zombie left for its new parent to reap does not).
bool Runs(const std::string& pid) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const size_t name = line.rfind(')');
    return name != std::string::npos && name + 2 < line.size() && line[name + 2] != 'Z';
}

TEST(ShellCommand, ACommandThatEndsInTimeIsLeftAlone) {
    const CommandResult run = hosttest::RunCommandWithin("echo out; echo err >&2; exit 3", 60);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.out, "out\n");
    EXPECT_EQ(run.err, "err\n");
}

TEST(ShellCommand, ACommandPastItsBoundIsKilledWithAllItStarted) {
    // A child in the background that the shell waits for, as melt under `cd DIR && melt`.
    const CommandResult run = hosttest::RunCommandWithin("sleep 300 & echo $!; wait", 0.5);
    EXPECT_TRUE(run.timedOut);
    EXPECT_EQ(run.exitCode, -1);
    EXPECT_NE(run.err.find("[killed: it had not ended within 0.5 s]"), std::string::npos)
        << run.err;
    const std::string sleeper = run.out.substr(0, run.out.find('\n'));
    ASSERT_FALSE(sleeper.empty());
    // SIGKILL has been sent to the group before the shell was reaped; the sleeper is gone
    // once the kernel has delivered it, at the latest when its parent reaps it.
    for (int i = 0; i < 500 && Runs(sleeper); ++i) usleep(10000);
    EXPECT_FALSE(Runs(sleeper)) << "the command's child " << sleeper << " still runs";
}

TEST(ShellCommand, RunCommandFailsTheTestNamingACommandPastItsBound) {
    EXPECT_NONFATAL_FAILURE(hosttest::RunCommand("sleep 300; : the named one", 0.5),
                            "sleep 300; : the named one");
}

class MeltRunTest : public ::testing::Test {
  protected:
    // A melt on PATH whose runs in turn hang ("hang"), end at once with nothing written
    // ("empty") or write their output ("write"), the last of them over and over.
    void FakeMelt(const std::vector<std::string>& runs) {
        std::string turns;
        for (const std::string& run : runs) turns += (turns.empty() ? "" : " ") + run;
        std::ofstream(m_dir / "turns") << turns << "\n";
        const auto melt = m_dir / "melt";
        // It runs in the render's working directory, the test's own folder.
        std::ofstream(melt) << "#!/bin/sh\n"
                               "set -- $(cat turns)\n"
                               "now=$1\n"
                               "[ $# -gt 1 ] && shift\n"
                               "echo \"$@\" > turns\n"
                               "echo run >> runs\n"
                               "case $now in\n"
                               "  hang) exec sleep 300 ;;\n"
                               "  empty) : > a.out ;;\n"
                               "  write) echo written > a.out ;;\n"
                               "esac\n";
        chmod(melt.c_str(), 0755);
    }
    size_t Runs() const {
        const std::string runs = tavlotest::ReadFile(m_dir / "runs");
        return size_t(std::count(runs.begin(), runs.end(), '\n'));
    }

    tavlotest::TempDir m_dir;
    tavlotest::ScopedEnvironment m_path{
        "PATH", m_dir.path().string() + ":" + std::string(std::getenv("PATH"))};
};

TEST_F(MeltRunTest, AMeltThatMissedItsStartRunsOnceMoreAndASecondMissFailsTheTest) {
    struct Case {
        std::vector<std::string> turns;
        size_t runs;
        const char* failure;  // the failure the test gets, or nullptr
    };
    for (const Case& c :
         {Case{{"write"}, 1, nullptr}, Case{{"hang", "write"}, 2, nullptr},
          Case{{"empty", "write"}, 2, nullptr},
          Case{{"hang", "hang"}, 2, "had not ended within 2 s and was killed, and run again had"},
          Case{{"empty", "hang"}, 2, "ended but wrote nothing, and run again had not ended"},
          Case{{"hang", "empty"}, 2, "and was killed, and run again ended but wrote nothing"}}) {
        SCOPED_TRACE(c.turns.front() + " " + c.turns.back());
        std::filesystem::remove(m_dir / "runs");
        std::filesystem::remove(m_dir / "turns");
        std::filesystem::remove(m_dir / "a.out");
        FakeMelt(c.turns);
        const hosttest::MeltRender render{"a.mlt", "xml", "a.out", "", m_dir.path()};
        CommandResult run;
        if (c.failure) {
            EXPECT_NONFATAL_FAILURE(run = hosttest::RunMelt(render, 2), c.failure);
        } else {
            run = hosttest::RunMelt(render, 2);
            EXPECT_EQ(run.exitCode, 0);
            EXPECT_FALSE(run.timedOut);
            EXPECT_EQ(tavlotest::ReadFile(m_dir / "a.out"), "written\n");
        }
        EXPECT_EQ(Runs(), c.runs);
    }
}

}  // namespace
