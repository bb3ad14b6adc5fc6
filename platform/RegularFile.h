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

// The step at which ReadRegularFile failed.
enum class RegularFileStep { kOpen, kExamine, kNotRegular, kRead };

// Reads a whole regular file into `bytes` (left as it was on failure), never waiting on what
// the name leads to. False for anything else (a FIFO, a device, a directory: errno EINVAL or
// EISDIR) or a failure (errno set; on Windows GetLastError() tells), with `failedStep`, when
// given, set to the step that failed.
bool ReadRegularFile(const std::string& path, std::string& bytes,
                     RegularFileStep* failedStep = nullptr);
