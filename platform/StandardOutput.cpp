#include "platform/StandardOutput.h"

#include <cstdio>
#include <cstdlib>

void WriteStandardOutput(const char* text, size_t length) {
    // Emptying the stream's buffer first lets the line go out in one write of its own.
    std::fflush(stdout);
    std::fwrite(text, 1, length, stdout);
    std::fflush(stdout);
}

void ExitProcessNormally(int code) { std::exit(code); }
