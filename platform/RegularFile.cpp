#include "platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// The open(2) flags of an fopen mode; false for a mode fopen would refuse.
bool FlagsOf(const char* mode, int& flags) {
    const bool plus = std::strchr(mode, '+') != nullptr;
    switch (mode[0]) {
        case 'r':
            flags = plus ? O_RDWR : O_RDONLY;
            return true;
        case 'w':
            flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT;
            return true;
        case 'a':
            flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
            return true;
        default:
            return false;
    }
}

// A descriptor of the path when it is a regular file, opened without waiting; -1 otherwise,
// with `failedStep` set.
int OpenRegularDescriptor(const std::string& path, int flags, RegularFileStep& failedStep) {
    const int fd = open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        failedStep = RegularFileStep::kOpen;
        return -1;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        failedStep = RegularFileStep::kExamine;
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        close(fd);
        errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        failedStep = RegularFileStep::kNotRegular;
        return -1;
    }
    // A regular file never blocks; the flag is cleared so that the stream behaves as usual.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

}  // namespace

std::FILE* OpenRegularFile(const std::string& path, const char* mode) {
    int flags = 0;
    if (mode == nullptr || !FlagsOf(mode, flags)) {
        errno = EINVAL;
        return nullptr;
    }
    RegularFileStep failedStep{};
    const int fd = OpenRegularDescriptor(path, flags, failedStep);
    if (fd < 0) return nullptr;
    // Truncated only once it is known to be a file of its own.
    if (mode[0] == 'w' && ftruncate(fd, 0) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return nullptr;
    }
    std::FILE* file = fdopen(fd, mode);
    if (file == nullptr) {
        const int error = errno;
        close(fd);
        errno = error;
    }
    return file;
}

bool ReadRegularFile(const std::string& path, std::string& bytes, RegularFileStep* failedStep) {
    RegularFileStep step{};
    const int fd = OpenRegularDescriptor(path, O_RDONLY, step);
    if (fd < 0) {
        if (failedStep != nullptr) *failedStep = step;
        return false;
    }
    std::string content;
    char buffer[65536];
    while (true) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            close(fd);
            errno = error;
            if (failedStep != nullptr) *failedStep = RegularFileStep::kRead;
            return false;
        }
        content.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    bytes = std::move(content);
    return true;
}
