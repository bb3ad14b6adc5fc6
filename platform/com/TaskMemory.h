// The COM task allocator: memory that one module hands to another, which frees it with
// CoTaskMemFree whatever module allocated it.
#pragma once

#ifdef _WIN32
#error "the stand-in's header in a Windows build: platform/win32/include must come first"
#endif

#include <cstddef>

#include "platform/Win32Types.h"

LPVOID CoTaskMemAlloc(size_t cb);
void CoTaskMemFree(LPVOID pv);
