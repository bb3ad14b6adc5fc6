/*
 * Turns Windows paths into narrow strings for the C runtime: narrow ones are copied, wide ones
 * converted to the ANSI code page, and null gives an empty string.
 */
#include "platform/HostPath.h"

#include "platform/WideString.h"

std::string HostPathFromWindows(const char* path) { return path != nullptr ? path : ""; }

std::string HostPathFromWindows(const wchar_t* path) {
    if (path == nullptr) return {};
    const int size = WideCharToMultiByte(CP_ACP, 0, path, -1, nullptr, 0, nullptr, nullptr);
    // The size counts the terminating null, so 1 means an empty path and 0 a failure; "ab" gives 3
    // and is trimmed to 2.
    if (size <= 1) return {};
    std::string narrow(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, path, -1, narrow.data(), size, nullptr, nullptr);
    narrow.resize(static_cast<size_t>(size) - 1);
    return narrow;
}
