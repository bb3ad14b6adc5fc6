/*
 * Reads a regular file into memory in blocks of 64 KiB and hands over the bytes only if every step
 * succeeded.
 */
#include "datastore/ReadWholeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

FileStatus ReadWholeFile(const std::string& path, std::string& bytes) {
    if (path.empty()) return FileStatus::Failure(E_INVALIDARG, "no file name given");
    // Without blocking: a pipe put at the name would wait for a writer forever.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return FileStatus::FromErrno(errno, "cannot open", path);

    FileStatus status;
    struct stat info {};
    // Examines the open descriptor and not the path, so the file checked is the one read, even if
    // the name is replaced meanwhile.
    if (fstat(fd, &info) != 0) {
        status = FileStatus::FromErrno(errno, "cannot examine", path);
    } else if (!S_ISREG(info.st_mode)) {
        status = FileStatus::Failure(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED),
                                     "'" + path + "' is not a regular file");
    }
    std::string content;
    char buffer[65536];
    while (status.ok()) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            // A signal interrupted the read before any data arrived; trying again loses nothing.
            if (errno == EINTR) continue;
            status = FileStatus::FromErrno(errno, "cannot read", path);
            break;
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
    close(fd);
    // After a failure the caller's bytes stay as they were, and the part already read is dropped.
    if (status.ok()) bytes = std::move(content);
    return status;
}
