// A thread the system cannot give is refused in words, never an uncaught std::system_error.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "SanitizedBuild.h"
#include "platform/ThreadStart.h"

namespace {

// The process's address space in bytes, from /proc/self/status ("VmSize: N kB").
rlim_t AddressSpace() {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
        if (word == "VmSize:") {
            rlim_t kilobytes = 0;
            status >> kilobytes;
            return kilobytes * 1024;
        }
    }
    return 0;
}

// In a child whose address space has no room for another thread's stack (as with
// `ulimit -v`), TryStartThread gives nothing and says why; the child lives to say so.
TEST(ThreadStart, NoRoomForAThreadIsRefusedInWords) {
    if (kSanitizedBuild) GTEST_SKIP() << "the sanitizers' shadow memory needs the address space";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlim_t now = AddressSpace();
        const rlimit limit{now + (1u << 20), now + (1u << 20)};
        if (now == 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(10);
        std::string why;
        bool ran = false;
        std::optional<std::thread> thread = TryStartThread(
            "test", [&] { ran = true; }, &why);
        if (thread) {
            thread->join();
            _exit(11);
        }
        _exit(why.empty() ? 12 : 0);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status)) << "the child was killed by signal " << WTERMSIG(status);
    EXPECT_EQ(0, WEXITSTATUS(status)) << "10: no limit set, 11: a thread started, 12: no reason";
}

TEST(ThreadStart, AThreadRunsItsWork) {
    bool ran = false;
    std::optional<std::thread> thread = TryStartThread("test", [&] { ran = true; });
    ASSERT_TRUE(thread);
    thread->join();
    EXPECT_TRUE(ran);
}

}  // namespace
