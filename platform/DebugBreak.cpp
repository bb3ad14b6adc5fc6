/*
 * Raises SIGTRAP only when the kernel reports a tracer for this process, since an unhandled
 * SIGTRAP would end it.
 */
#include "platform/DebugBreak.h"

#include <csignal>
#include <cstdio>
#include <cstring>

bool IsDebuggerPresent() {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return false;
    char line[256];
    bool traced = false;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, "TracerPid:", 10) == 0) {
            int pid = 0;
            // TracerPid is 0 when nothing traces the process; a failed parse leaves pid at 0 as
            // well.
            std::sscanf(line + 10, "%d", &pid);
            traced = pid != 0;
            break;
        }
    }
    std::fclose(status);
    return traced;
}

void DebugBreak() {
    if (IsDebuggerPresent()) {
        std::raise(SIGTRAP);
    } else {
        std::fputs("DebugBreak: no debugger attached, continuing\n", stderr);
    }
}
