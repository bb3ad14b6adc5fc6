/*
 * Probes a process with signal 0, which delivers nothing; only ESRCH means gone, EPERM does not.
 */
#include "datastore/ProcessLiveness.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

long CurrentProcessId() { return static_cast<long>(getpid()); }

bool ProcessIsGone(long pid) {
    return pid != getpid() && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}
