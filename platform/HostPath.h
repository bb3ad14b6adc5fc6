// Windows paths on the host file system, and the CRT's access test on wide-character paths.
//
// A path on drive C ("C:\TavloDebug\Log.txt") lives under the directory named by the
// environment variable TAVLO_DRIVE_C (the root directory when unset or empty), with
// backslashes turned into slashes: "$TAVLO_DRIVE_C/TavloDebug/Log.txt". Any other path is
// a host path already and is used as it is, converted to UTF-8.
#pragma once

#ifdef _WIN32
#error "the stand-in's header in a Windows build: platform/win32/include must come first"
#endif

#include <string>

#include "platform/Win32Types.h"

std::string HostPathFromWindows(const wchar_t* path);
std::string HostPathFromWindows(const char* path);

// Access modes of _waccess.
constexpr int ACCESS_EXISTS = 0;
constexpr int ACCESS_WRITE = 2;
constexpr int ACCESS_READ = 4;

// 0 when the path exists (mode 0) or grants the asked rights; -1 otherwise, with errno
// and the thread's last-error code set as the Win32 file functions set them.
int _waccess(const wchar_t* path, int mode);
