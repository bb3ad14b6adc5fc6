/*
 * Implements the COM task allocator on the C heap.
 */
#include "platform/com/TaskMemory.h"

#include <cstdlib>

// malloc(0) may return null, which callers would take for failure.
LPVOID CoTaskMemAlloc(size_t cb) { return std::malloc(cb == 0 ? 1 : cb); }

void CoTaskMemFree(LPVOID pv) { std::free(pv); }
