/*
 * Reads one regular file into a local string, checking the bound twice: on the size fstat gives
 * and again on the bytes as they are read. The caller's `bytes` are replaced on success alone, and
 * `why` is set on failure.
 */
#include "BoundedRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

bool ReadFileAtMost(const std::string& path, size_t limit, std::string& bytes, std::string& why) {
    // Without O_NONBLOCK, opening a FIFO would hang until a writer came; the check on the open
    // descriptor then rejects it.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    std::string content;
    bool ok = true;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        why = "'" + path + "' is not a regular file";
        ok = false;
    } else if (uint64_t(info.st_size) > limit) {
        why = path + " is larger than " + std::to_string(limit) + " bytes";
        ok = false;
    }
    char buffer[65536];
    while (ok) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            why = "cannot read " + path + ": " + std::strerror(errno);
            ok = false;
        } else if (content.size() + size_t(got) > limit) {  // grown since it was examined
            why = path + " is larger than " + std::to_string(limit) + " bytes";
            ok = false;
        } else {
            content.append(buffer, size_t(got));
        }
    }
    close(fd);
    if (ok) bytes = std::move(content);
    return ok;
}
