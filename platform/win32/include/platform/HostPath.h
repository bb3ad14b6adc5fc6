// Windows paths on Windows are host paths: "C:\TavloDebug\..." is the real directory, and
// the CRT's _waccess tests it.
#pragma once

#include <io.h>

#include <string>

#include "platform/Win32Types.h"

// The path itself, in the code page the narrow C runtime functions (fopen) take.
std::string HostPathFromWindows(const wchar_t* path);
std::string HostPathFromWindows(const char* path);

// Access modes of _waccess.
constexpr int ACCESS_EXISTS = 0;
constexpr int ACCESS_WRITE = 2;
constexpr int ACCESS_READ = 4;
