// Opening files that must be plain files (a log, a dump, a record) without ever waiting on
// what a name may have become instead: a pipe nobody writes, a terminal, a device.
#pragma once

#include <cstdio>
#include <string>

// Opens the host path as std::fopen does with `mode` ("rb", "r+b", "wb", "w+b", "ab", ...),
// but only when it is a regular file, or is missing and the mode creates it. Anything else
// (a FIFO, a device, a socket, a directory) gives nullptr with errno EINVAL (EISDIR for a
// directory) and is never truncated or written. The open itself never blocks.
std::FILE* OpenRegularFile(const std::string& path, const char* mode);

// Reads a whole regular file into `bytes`; false (errno set) for anything else or a failure.
bool ReadRegularFile(const std::string& path, std::string& bytes);
