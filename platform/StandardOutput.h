// Standard output as the runtime library gives it; each call is one whole write.
#pragma once

#include <cstddef>

void WriteStandardOutput(const char* text, size_t length);

// The runtime's normal process exit: exit handlers run, then the process ends with code.
[[noreturn]] void ExitProcessNormally(int code);
