#include "datastore/AtomicFileWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "datastore/StaleTempFiles.h"

namespace {

// Leaves room for the temporary name's prefix and suffix within a file name's 255 bytes.
constexpr std::size_t kMaxTempBaseLength = 200;
constexpr int kTempNameAttempts = 100;

std::atomic<unsigned> g_tempCounter{0};

std::string DirectoryOf(const std::string& path) {
    const std::string dir = std::filesystem::path(path).parent_path().string();
    return dir.empty() ? std::string(".") : dir;
}

// Directories on some file systems cannot be synced; that is no reason to fail the write.
bool IsUnsupportedSync(int error) { return error == EINVAL || error == ENOTSUP || error == EROFS; }

}  // namespace

AtomicFileWrite::AtomicFileWrite(std::string path) : m_path(std::move(path)) {}

AtomicFileWrite::~AtomicFileWrite() { Discard(); }

FileStatus AtomicFileWrite::Begin() {
    FileStatus status = ResolveTarget();
    if (!status.ok()) return status;
    return CreateTemp();
}

FileStatus AtomicFileWrite::ResolveTarget() {
    if (m_path.empty()) return FileStatus::Failure(E_INVALIDARG, "no file name given");
    m_targetPath = m_path;

    struct stat info {};
    if (lstat(m_path.c_str(), &info) != 0) {
        // A new file; a missing directory is reported when the temporary file is created.
        if (errno == ENOENT) return FileStatus::Success();
        return FileStatus::FromErrno(errno, "cannot examine", m_path);
    }
    if (S_ISLNK(info.st_mode)) {
        // Replace the file the link points to, not the link itself.
        std::error_code error;
        const std::filesystem::path resolved = std::filesystem::weakly_canonical(m_path, error);
        if (error) return FileStatus::FromErrno(error.value(), "cannot resolve", m_path);
        m_targetPath = resolved.string();
        if (stat(m_targetPath.c_str(), &info) != 0) {
            if (errno == ENOENT) return FileStatus::Success();
            return FileStatus::FromErrno(errno, "cannot examine", m_targetPath);
        }
    }
    if (S_ISDIR(info.st_mode)) {
        return FileStatus::Failure(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED),
                                   "'" + m_path + "' is a directory");
    }
    // Renaming over a device or a pipe would replace it with a plain file.
    if (!S_ISREG(info.st_mode)) {
        return FileStatus::Failure(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED),
                                   "'" + m_path + "' is not a regular file");
    }
    // A read-only file would not be written in place; it is not replaced either. A file
    // without any write bit is read-only for everyone, a superuser too, whom access() lets
    // through.
    if (access(m_targetPath.c_str(), W_OK) != 0) {
        return FileStatus::FromErrno(errno, "cannot replace", m_path);
    }
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        return FileStatus::FromErrno(EACCES, "cannot replace", m_path);
    }
    m_keptMode = info.st_mode & 07777;
    return FileStatus::Success();
}

FileStatus AtomicFileWrite::CreateTemp() {
    const std::filesystem::path target(m_targetPath);
    std::string base = target.filename().string();
    if (base.size() > kMaxTempBaseLength) base.resize(kMaxTempBaseLength);
    const std::filesystem::path dir = target.parent_path();

    for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
        const std::string name = TempFileName(base, getpid(), g_tempCounter.fetch_add(1));
        const std::string candidate = dir.empty() ? name : (dir / name).string();
        const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            m_fd = fd;
            m_tempPath = candidate;
            // The replacement keeps the permissions of the file it replaces.
            if (m_keptMode != 0 && fchmod(fd, m_keptMode) != 0) {
                return FileStatus::FromErrno(errno, "cannot set the permissions for", m_path);
            }
            return FileStatus::Success();
        }
        if (errno != EEXIST) {
            return FileStatus::FromErrno(errno, "cannot create a file beside", m_path);
        }
    }
    return FileStatus::FromErrno(EEXIST, "cannot create a file beside", m_path);
}

FileStatus AtomicFileWrite::Write(const std::string& bytes) {
    if (m_fd < 0) return FileStatus::Failure(E_UNEXPECTED, "no file open for " + m_path);
    const char* next = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = write(m_fd, next, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return FileStatus::FromErrno(errno, "cannot write", m_path);
        }
        next += written;
        left -= static_cast<std::size_t>(written);
    }
    return FileStatus::Success();
}

FileStatus AtomicFileWrite::ReleaseDescriptor() {
    if (m_fd < 0) return FileStatus::Success();
    const int result = close(m_fd);
    m_fd = -1;
    if (result != 0) return FileStatus::FromErrno(errno, "cannot write", m_path);
    return FileStatus::Success();
}

FileStatus AtomicFileWrite::Commit() {
    if (m_tempPath.empty()) {
        return FileStatus::Failure(E_UNEXPECTED, "no file prepared for " + m_path);
    }
    if (m_fd < 0) {
        m_fd = open(m_tempPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0) return FileStatus::FromErrno(errno, "cannot reopen", m_tempPath);
    }
    if (fsync(m_fd) != 0) return FileStatus::FromErrno(errno, "cannot write", m_path);
    FileStatus status = ReleaseDescriptor();
    if (!status.ok()) return status;

    if (std::rename(m_tempPath.c_str(), m_targetPath.c_str()) != 0) {
        return FileStatus::FromErrno(errno, "cannot replace", m_path);
    }
    m_committed = true;
    // What writers killed before their commit left beside the target goes now.
    std::string base = std::filesystem::path(m_targetPath).filename().string();
    if (base.size() > kMaxTempBaseLength) base.resize(kMaxTempBaseLength);
    RemoveStaleTempFiles(std::filesystem::path(m_targetPath).parent_path(), base);

    // Make the new directory entry durable too.
    const std::string dir = DirectoryOf(m_targetPath);
    const int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return FileStatus::FromErrno(errno, "cannot sync the directory of", m_path);
    const int synced = fsync(dirFd);
    const int syncError = errno;
    close(dirFd);
    if (synced != 0 && !IsUnsupportedSync(syncError)) {
        return FileStatus::FromErrno(syncError, "cannot sync the directory of", m_path);
    }
    return FileStatus::Success();
}

void AtomicFileWrite::Discard() {
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
    if (!m_committed && !m_tempPath.empty()) {
        unlink(m_tempPath.c_str());
        m_tempPath.clear();
    }
}

FileStatus WriteFileAtomically(const std::string& path, const std::string& bytes) {
    AtomicFileWrite file(path);
    FileStatus status = file.Begin();
    if (status.ok()) status = file.Write(bytes);
    if (status.ok()) status = file.Commit();
    return status;
}
