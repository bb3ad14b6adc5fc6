// The suites' command runner: a command that ends in time is left alone, one that does not is
// killed with everything it started and fails the test by name; melt is run once more after
// a hang, and a second hang fails the test.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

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
    // A melt on PATH that hangs on its first `hangs` runs and then prints its arguments.
    void FakeMelt(int hangs) {
        const auto melt = m_dir / "melt";
        std::ofstream(melt) << "#!/bin/sh\n"
                               "runs=$(cat " +
                                   Quoted(m_dir / "runs") +
                                   " 2>/dev/null || echo 0)\n"
                                   "echo $((runs + 1)) > " +
                                   Quoted(m_dir / "runs") +
                                   "\n"
                                   "[ \"$runs\" -lt " +
                                   std::to_string(hangs) +
                                   " ] && exec sleep 300\n"
                                   "echo \"$@\"\n";
        chmod(melt.c_str(), 0755);
    }
    int Runs() const { return std::stoi(tavlotest::ReadFile(m_dir / "runs")); }

    tavlotest::TempDir m_dir;
    tavlotest::ScopedEnvironment m_path{
        "PATH", m_dir.path().string() + ":" + std::string(std::getenv("PATH"))};
};

TEST_F(MeltRunTest, AHungMeltRunsOnceMoreAndASecondHangFailsTheTest) {
    struct Case {
        int hangs;  // runs of the fake melt that hang
        int runs;   // runs made
        bool fails;
    };
    for (const Case& c : {Case{0, 1, false}, Case{1, 2, false}, Case{2, 2, true}}) {
        SCOPED_TRACE(c.hangs);
        FakeMelt(c.hangs);
        std::filesystem::remove(m_dir / "runs");
        CommandResult run;
        if (c.fails) {
            EXPECT_NONFATAL_FAILURE(run = hosttest::RunMelt("a.mlt -consumer xml", m_dir.path(), 2),
                                    "twice and was killed both times: cd ");
        } else {
            run = hosttest::RunMelt("a.mlt -consumer xml", m_dir.path(), 2);
            EXPECT_EQ(run.out, "-quiet a.mlt -consumer xml\n");
        }
        EXPECT_EQ(run.timedOut, c.fails);
        EXPECT_EQ(run.exitCode == 0, !c.fails);
        EXPECT_EQ(Runs(), c.runs);
    }
}

}  // namespace
