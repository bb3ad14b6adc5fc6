// Reads exactly `length` bytes at `offset` of a file, whatever pieces pread returns them in.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

// False on a read error or when the file ends first.
inline bool ReadAt(int fd, uint64_t offset, unsigned char* bytes, size_t length) {
    while (length > 0) {
        const ssize_t n = pread(fd, bytes, length, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        length -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}
