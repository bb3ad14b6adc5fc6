// Process liveness by handle: a process that has ended but whose object is still held
// open by someone answers with an exit code other than STILL_ACTIVE.
#include "datastore/ProcessLiveness.h"

#include <windows.h>

const std::string& MachineTag() {
    static const std::string tag = [] {
        char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
        DWORD size = sizeof name;
        if (!GetComputerNameA(name, &size)) name[0] = '\0';
        return MachineTagOf(name);
    }();
    return tag;
}

long CurrentProcessId() { return static_cast<long>(GetCurrentProcessId()); }

bool ProcessIsGone(long pid) {
    if (pid <= 0 || static_cast<DWORD>(pid) == GetCurrentProcessId()) return false;
    const HANDLE process =
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;
    DWORD exitCode = 0;
    const bool ended = GetExitCodeProcess(process, &exitCode) && exitCode != STILL_ACTIVE;
    CloseHandle(process);
    return ended;
}
