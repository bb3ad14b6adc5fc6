/*
 * Creates a uniquely named file in the target's directory, fills it, and renames it over the
 * target. Write() and Commit() return the error text, and the destructor unlinks whatever was not
 * committed.
 */
#include "PendingFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace fs = std::filesystem;

PendingFile::PendingFile(const fs::path& target) : m_target(target) {
    // A bare file name has no parent path. Staying in the target's directory keeps the rename
    // within one file system.
    const fs::path directory = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string name(1, '.');
    name += target.filename().string();
    name += ".musicshow-XXXXXX";
    std::string pattern = (directory / name).string();
    // mkstemp replaces the Xs in `pattern` with the name it chose.
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        throw std::runtime_error("cannot write in " + directory.string() + ": " +
                                 std::strerror(errno));
    close(fd);
    m_temp = pattern;
}

PendingFile::~PendingFile() {
    if (!m_committed) unlink(m_temp.c_str());
}

std::string PendingFile::Write(const std::string& text) {
    const int fd = open(m_temp.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    size_t at = 0;
    while (at < text.size()) {
        const ssize_t n = write(fd, text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno, so EIO stands in.
            const int error = n < 0 ? errno : EIO;
            close(fd);
            return std::strerror(error);
        }
        at += size_t(n);
    }
    if (close(fd) != 0) return std::strerror(errno);
    return {};
}

std::string PendingFile::Commit() {
    // mkstemp made the file readable by its owner alone; the result is an ordinary file.
    const mode_t mask = umask(0);
    // The mask can only be read by setting it; 022 gives mode 0644 below.
    umask(mask);
    chmod(m_temp.c_str(), 0666 & ~mask);
    if (std::rename(m_temp.c_str(), m_target.c_str()) != 0) return std::strerror(errno);
    m_committed = true;
    return {};
}
