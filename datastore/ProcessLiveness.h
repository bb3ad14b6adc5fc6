// Whether the process that wrote a temporary file still runs.
#pragma once

#include <cstdint>
#include <string>

long CurrentProcessId();

// This machine in 8 lower-case hex digits (a hash of its name and identity), so that names
// written by processes on machines sharing a folder can be told apart.
const std::string& MachineTag();

// The tag of a machine known by `identity` (FNV-1a, 32 bits).
inline std::string MachineTagOf(const std::string& identity) {
    uint32_t hash = 2166136261u;
    for (const unsigned char c : identity) hash = (hash ^ c) * 16777619u;
    static const char kDigits[] = "0123456789abcdef";
    std::string tag(8, '0');
    for (int i = 7; i >= 0; --i, hash >>= 4) tag[size_t(i)] = kDigits[hash & 15];
    return tag;
}

// True only when no process with this id exists; a process that runs, or might (the test
// cannot tell), is not gone. The calling process is never gone.
bool ProcessIsGone(long pid);
