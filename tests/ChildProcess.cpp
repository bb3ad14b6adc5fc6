/*
 * Runs a program by fork and exec and keeps its end status, so that a test can watch, signal or
 * time-limit it. The constructor prepares the strings, forks, and lets the child redirect its
 * streams, change directory and set its limit before exec. Wait and Poll reap the child and store
 * the result in `m_exit`; once that is set, neither makes another system call and Kill does
 * nothing. WaitAtMost is built on Poll, with Kill and Wait as its fallback, and the destructor
 * leaves no running or unreaped child behind.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace tavlotest {

namespace {

namespace fs = std::filesystem;

ChildExit FromStatus(int status, const rusage& usage) {
    ChildExit result;
    result.peakResidentKilobytes = usage.ru_maxrss;
    if (WIFEXITED(status)) {
        result.exited = true;
        result.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void ExecChild(const ChildOptions& options, const std::vector<char*>& argv,
                            const char* in, const char* out, const char* err) {
    // A setup step that fails ends the child with 126, and a failed exec with 127, so the parent
    // sees these as ordinary exit codes. `_exit` skips the exit handlers and stream buffers copied
    // from the parent.
    const auto redirect = [](const char* path, int flags, int target) {
        const int fd = open(path, flags, 0644);
        if (fd < 0 || dup2(fd, target) < 0) _exit(126);
        close(fd);
    };
    // The streams are opened before chdir, so relative stream paths refer to the caller's
    // directory and not to `workingDirectory`.
    redirect(in, O_RDONLY, STDIN_FILENO);
    redirect(out, O_WRONLY | O_CREAT | O_TRUNC, STDOUT_FILENO);
    redirect(err, O_WRONLY | O_CREAT | O_TRUNC, STDERR_FILENO);
    if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0)
        _exit(126);
    if (options.fileSizeLimit) {
        // An ignored signal stays ignored across exec, so the setting reaches the new program.
        signal(SIGXFSZ, SIG_IGN);  // a write beyond the limit fails instead of killing
        const rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    execvp(argv[0], argv.data());
    _exit(127);
}

std::string OrDevNull(const fs::path& path) { return path.empty() ? "/dev/null" : path.string(); }

}  // namespace

std::string ChildExit::Describe() const {
    if (exited) return "exit code " + std::to_string(code);
    return std::string("killed by signal ") + std::to_string(signal) + " (" + strsignal(signal) +
           ")";
}

ChildProcess::ChildProcess(const ChildOptions& options) {
    if (options.argv.empty()) throw std::invalid_argument("no program to run");
    std::vector<char*> argv;
    // The pointers refer to the caller's strings, which must stay alive until the fork; the child
    // then has its own copy of that memory.
    for (const std::string& arg : options.argv) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // Built before the fork because allocating memory is not async-signal-safe in the child.
    const std::string in = OrDevNull(options.standardInput);
    const std::string out = OrDevNull(options.standardOutput);
    const std::string err = OrDevNull(options.standardError);
    m_pid = fork();
    if (m_pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (m_pid == 0) ExecChild(options, argv, in.c_str(), out.c_str(), err.c_str());
}

ChildProcess::~ChildProcess() {
    if (!m_exit) {
        Kill(SIGKILL);
        Wait();
    }
}

void ChildProcess::Kill(int signal) {
    // Once the child is reaped the system may give its pid to another process, so no signal may be
    // sent then.
    if (!m_exit) kill(m_pid, signal);
}

ChildExit ChildProcess::Wait() {
    if (!m_exit) {
        int status = 0;
        rusage usage{};
        // A signal handled in the parent can interrupt the wait, which is then simply repeated.
        while (wait4(m_pid, &status, 0, &usage) < 0 && errno == EINTR) {
        }
        m_exit = FromStatus(status, usage);
    }
    return *m_exit;
}

std::optional<ChildExit> ChildProcess::Poll() {
    if (!m_exit) {
        int status = 0;
        rusage usage{};
        // With WNOHANG the call returns 0 while the child runs; only the child's own pid means
        // that it ended and was reaped.
        if (wait4(m_pid, &status, WNOHANG, &usage) == m_pid) m_exit = FromStatus(status, usage);
    }
    return m_exit;
}

std::optional<ChildExit> ChildProcess::WaitAtMost(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // Polling comes before the clock check, so even a limit of 0 seconds notices a child that has
    // already ended.
    while (!Poll() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (m_exit) return m_exit;
    Kill(SIGKILL);
    // Reaps the killed child and stores its end, so a later Wait returns that result although this
    // call returns nothing.
    Wait();
    return std::nullopt;
}

std::optional<int> ChildProcess::OpenDescriptors() const {
    std::error_code error;
    int count = 0;
    for (fs::directory_iterator it("/proc/" + std::to_string(m_pid) + "/fd", error), end;
         !error && it != end; it.increment(error)) {
        ++count;
    }
    if (error) return std::nullopt;
    return count;
}

std::optional<long> ChildProcess::ResidentKilobytes() const {
    std::ifstream status("/proc/" + std::to_string(m_pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        // The prefix is six characters long, and strtol skips the blanks after it: "VmRSS:    5120
        // kB" gives 5120.
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return std::nullopt;
}

ChildExit RunChild(const ChildOptions& options) { return ChildProcess(options).Wait(); }

long PeakChildResidentKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    // For RUSAGE_CHILDREN this is the largest single child, not a sum: children of 10 and 30 MB
    // give 30 MB.
    return usage.ru_maxrss;
}

}  // namespace tavlotest
