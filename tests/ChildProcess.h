// Starting a program as a child process with its standard streams on files, watching it
// (open descriptors, memory) while it runs, killing it, and reading how it ended.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavlotest {

struct ChildOptions {
    std::vector<std::string> argv;
    std::filesystem::path workingDirectory;  // empty: the caller's
    std::filesystem::path standardInput;     // empty: /dev/null
    std::filesystem::path standardOutput;    // empty: /dev/null
    std::filesystem::path standardError;     // empty: /dev/null
    std::optional<rlim_t> fileSizeLimit;     // RLIMIT_FSIZE; a bigger write fails with EFBIG
};

// How a child ended.
struct ChildExit {
    bool exited = false;  // false: killed by a signal
    int code = -1;        // the exit code when exited
    int signal = 0;       // the signal otherwise
    long peakResidentKilobytes = 0;
    std::string Describe() const;
};

class ChildProcess {
  public:
    explicit ChildProcess(const ChildOptions& options);
    // Kills the child if it still runs and reaps it.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return m_pid; }
    void Kill(int signal);
    // Waits for the end (once; later calls return the same).
    ChildExit Wait();
    // The end when the child has ended already, without waiting.
    std::optional<ChildExit> Poll();
    // The end, once the child has ended within `seconds`; nothing (and the child killed)
    // when it has not: a bound on a hang, not a measure of speed.
    std::optional<ChildExit> WaitAtMost(double seconds);

    // Read from /proc while the child runs; nothing once it has ended.
    std::optional<int> OpenDescriptors() const;
    std::optional<long> ResidentKilobytes() const;

  private:
    pid_t m_pid = -1;
    std::optional<ChildExit> m_exit;
};

// Runs to the end and returns how it ended.
ChildExit RunChild(const ChildOptions& options);

// The peak resident memory (kB) of all children reaped so far (RUSAGE_CHILDREN).
long PeakChildResidentKilobytes();

}  // namespace tavlotest
