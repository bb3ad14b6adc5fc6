/*
 * Pairs a flag with a pipe so that a signal cannot slip in between the check and the poll. The
 * handler sets the flag, then writes one byte, which WaitToRead leaves in the pipe, so later waits
 * end too.
 */
#include "Interruption.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {

std::atomic<bool> g_interrupted{false};
// The pipe whose read end becomes readable at the interruption (-1: none).
int g_wakeRead = -1;
int g_wakeWrite = -1;

}  // namespace

void PrepareInterruption() noexcept {
    if (g_wakeRead >= 0) return;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
    g_wakeRead = ends[0];
    g_wakeWrite = ends[1];
}

void NoteInterruption() noexcept {
    // The write may change errno under the code that the signal broke into.
    const int saved = errno;
    g_interrupted = true;
    if (g_wakeWrite >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = write(g_wakeWrite, &byte, 1);
    }
    errno = saved;
}

bool WasInterrupted() noexcept { return g_interrupted; }

bool WaitToRead(int fd) {
    for (;;) {
        if (g_interrupted) throw Interrupted();
        pollfd waits[2] = {{fd, POLLIN, 0}, {g_wakeRead, POLLIN, 0}};
        const int ready = poll(waits, g_wakeRead >= 0 ? 2 : 1, -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return false;
        if (g_interrupted) throw Interrupted();
        if (waits[0].revents & POLLNVAL) {
            errno = EBADF;
            return false;
        }
        // Also reached on a hang-up or an error, which the caller's read then reports.
        if (waits[0].revents != 0) return true;
    }
}
