/*
 * Runs a shell command line in a forked child and polls for its end until a deadline. Output goes
 * through two files in a temporary directory, read back once the child has been reaped, so no pipe
 * has to be drained while waiting. Past the deadline the child's process group is killed and the
 * result is marked as timed out. RunCommand adds a test failure to that; RunCommandWithin leaves
 * the verdict to its caller.
 */
#include "ShellCommand.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <sstream>
#include <thread>

#include "TestSupport.h"

namespace hosttest {

namespace {

// Waits for the child until `deadline`; its wait status, or nothing at the deadline.
std::optional<int> WaitUntil(pid_t pid, std::chrono::steady_clock::time_point deadline) {
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return status;
        // An interrupted wait goes round again; other errors give -1, which the caller tests for
        // before it decodes a status.
        if (done < 0 && errno != EINTR) return -1;
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(pause);
        // The pauses run 1, 2, 4, 8, 16, then 20 ms: short commands return quickly and long ones
        // cost little polling.
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
}

}  // namespace

CommandResult RunCommandWithin(const std::string& commandLine, double seconds) {
    tavlotest::TempDir capture;
    const auto outPath = capture / "out";
    const auto errPath = capture / "err";
    // The parentheses make the redirections cover the whole line, not just the last command of a
    // list such as "a; b".
    const std::string full =
        "( " + commandLine + " ) >" + Quoted(outPath) + " 2>" + Quoted(errPath) + " </dev/null";
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(seconds));
    CommandResult result;
    const pid_t pid = fork();
    if (pid < 0) {
        result.err = std::string("fork: ") + std::strerror(errno);
        return result;
    }
    if (pid == 0) {
        // The command and all it starts form one group, so that a bound kills them all.
        setpgid(0, 0);
        execl("/bin/sh", "sh", "-c", full.c_str(), static_cast<char*>(nullptr));
        // Reached only when execl fails; _exit keeps the child from running the test program's
        // exit handlers or flushing its copied buffers.
        _exit(127);
    }
    setpgid(pid, pid);  // also here: the group exists before any kill, whoever runs first
    std::optional<int> status = WaitUntil(pid, deadline);
    if (!status) {
        kill(-pid, SIGKILL);
        // With no deadline this wait cannot come back empty, so status holds a value below.
        status = WaitUntil(pid, std::chrono::steady_clock::time_point::max());
        result.timedOut = true;
    }
    // A command that ends just between the deadline and the kill still counts as timed out and
    // keeps exitCode -1.
    if (*status != -1 && WIFEXITED(*status) && !result.timedOut)
        result.exitCode = WEXITSTATUS(*status);
    result.out = tavlotest::ReadFile(outPath);
    result.err = tavlotest::ReadFile(errPath);
    if (result.timedOut) {
        std::ostringstream note;
        note << "\n[killed: it had not ended within " << seconds << " s]";
        result.err += note.str();
    }
    return result;
}

CommandResult RunCommand(const std::string& commandLine, double seconds) {
    CommandResult result = RunCommandWithin(commandLine, seconds);
    if (result.timedOut)
        ADD_FAILURE() << "this command had not ended within " << seconds
                      << " s and was killed: " << commandLine;
    return result;
}

std::string Quoted(const std::filesystem::path& path) {
    std::string quoted = "'";
    // A quote inside closes the string, adds an escaped quote and opens it again: it's becomes
    // 'it'\''s'.
    for (char c : path.string()) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace hosttest
