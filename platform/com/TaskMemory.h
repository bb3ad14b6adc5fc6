// The COM task allocator: memory that one module hands to another, which frees it with
// CoTaskMemFree whatever module allocated it.
#pragma once

#include <cstddef>

#include "platform/Win32Types.h"

LPVOID CoTaskMemAlloc(size_t cb);
void CoTaskMemFree(LPVOID pv);
