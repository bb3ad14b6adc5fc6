// The outcome of one step of writing or reading a file: a result code and, on failure, a readable
// reason.
#pragma once

#include <string>
#include <utility>

#include "platform/Win32Types.h"

struct FileStatus {
    HRESULT result = S_OK;
    std::string reason;   // empty on success
    int systemError = 0;  // the errno of a failed system call, 0 for other failures

    bool ok() const { return SUCCEEDED(result); }

    static FileStatus Success() { return {}; }
    static FileStatus Failure(HRESULT result, std::string reason) {
        return {result, std::move(reason)};
    }
    // A failed system call: the errno becomes the Win32 error the host would expect, and
    // the reason names what was attempted, the path and the system's message.
    static FileStatus FromErrno(int error, const std::string& what, const std::string& path);
};

HRESULT HresultFromErrno(int error);

// The system's reason for an errno, in words ("file size limit exceeded" rather than the C
// library's "File too large", which reads as if the file itself were at fault).
std::string DescribeErrno(int error);
