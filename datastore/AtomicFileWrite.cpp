#include "datastore/AtomicFileWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <limits>

#include "datastore/StaleTempFiles.h"

namespace {

// Leaves room for the temporary name's prefix and suffix within a file name's 255 bytes.
constexpr std::size_t kMaxTempBaseLength = 200;
// The prefix and suffix take at most this much ("." and ".tmp-<machine>-<pid>-<n>"); a long
// name gives up as much so that the temporary path is no longer than the target's (some take
// only names of a bounded length).
constexpr std::size_t kTempNameOverhead = 33;
constexpr int kTempNameAttempts = 100;

std::atomic<unsigned> g_tempCounter{0};

std::string DirectoryOf(const std::string& path) {
    const std::string dir = std::filesystem::path(path).parent_path().string();
    return dir.empty() ? std::string(".") : dir;
}

std::string TempBaseOf(const std::string& path) {
    std::string base = std::filesystem::path(path).filename().string();
    if (base.size() > 2 * kTempNameOverhead) base.resize(base.size() - kTempNameOverhead);
    if (base.size() > kMaxTempBaseLength) base.resize(kMaxTempBaseLength);
    return base;
}

FileIdentity IdentityOf(const struct stat& info) { return {info.st_dev, info.st_ino, true}; }

// Directories on some file systems cannot be synced; that is no reason to fail the write.
bool IsUnsupportedSync(int error) { return error == EINVAL || error == ENOTSUP || error == EROFS; }

const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISFIFO(mode)) return "a pipe";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

bool IsProcessFileSystem(const std::filesystem::path& path) {
    const std::string text = path.lexically_normal().string();
    return text == "/proc" || text.compare(0, 6, "/proc/") == 0;
}

// Whether the path leads into /proc, as /dev/stdout and /dev/fd/N do: such a name stands for
// one of the process's open files, and a file renamed over it would replace the link (in
// /dev) or fail, never write where the name seems to lead.
bool LeadsIntoProc(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path at = fs::absolute(path, error);
    if (error) return false;
    for (int hop = 0; hop < 40; ++hop) {
        const fs::path parent = fs::weakly_canonical(at.parent_path(), error);
        if (error) return false;
        if (IsProcessFileSystem(parent / at.filename())) return true;
        const fs::path next = fs::read_symlink(at, error);
        if (error) return false;  // not a link (or gone): the walk ends here
        at = next.is_absolute() ? next : parent / next;
    }
    return false;
}

}  // namespace

FileStatus JudgeOutputTarget(const std::string& path, unsigned* keptMode) {
    if (keptMode != nullptr) *keptMode = 0;
    if (path.empty()) return FileStatus::Failure(E_INVALIDARG, "no file name given");
    struct stat info {};
    // What the path leads to: a link is judged by its target; a dangling link is as a
    // missing file (the link is replaced).
    if (stat(path.c_str(), &info) != 0) {
        // A new file; a missing directory is reported when the temporary file is created.
        if (errno == ENOENT) return FileStatus::Success();
        return FileStatus::FromErrno(errno, "cannot examine", path);
    }
    // Renaming over a device or a pipe would replace it with a plain file.
    if (!S_ISREG(info.st_mode)) {
        return FileStatus::Failure(
            HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED),
            "'" + path + "' is " + KindOf(info.st_mode) + ", not a regular file");
    }
    if (LeadsIntoProc(path)) {
        return FileStatus::Failure(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED),
                                   "'" + path + "' stands for an open file descriptor, not a file");
    }
    // A read-only file would not be written in place; it is not replaced either. A file
    // without any write bit is read-only for everyone, a superuser too, whom access() lets
    // through.
    if (access(path.c_str(), W_OK) != 0)
        return FileStatus::FromErrno(errno, "cannot replace", path);
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        return FileStatus::FromErrno(EACCES, "cannot replace", path);
    }
    if (keptMode != nullptr) *keptMode = info.st_mode & 07777;
    return FileStatus::Success();
}

FileStatus AtomicFileWrite::CreateTemp() {
    const std::filesystem::path dir = std::filesystem::path(m_path).parent_path();
    const std::string base = TempBaseOf(m_path);
    for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
        const std::string name = TempFileName(base, getpid(), g_tempCounter.fetch_add(1));
        const std::string candidate = dir.empty() ? name : (dir / name).string();
        // Always a new file of our own: never through a planted link, never an existing one.
        const int fd =
            open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            m_fd = fd;
            m_tempPath = candidate;
            struct stat info {};
            if (fstat(fd, &info) != 0) return FileStatus::FromErrno(errno, "cannot examine", name);
            m_temp = IdentityOf(info);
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
    m_synced = false;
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

FileStatus AtomicFileWrite::Sync() {
    if (m_fd < 0) return FileStatus::Failure(E_UNEXPECTED, "no file open for " + m_path);
    if (fsync(m_fd) != 0) return FileStatus::FromErrno(errno, "cannot write", m_path);
    m_synced = true;
    m_syncedMode = m_keptMode;
    return FileStatus::Success();
}

FileStatus AtomicFileWrite::ReleaseDescriptor() {
    m_synced = false;
    if (m_fd < 0) return FileStatus::Success();
    const int result = close(m_fd);
    m_fd = -1;
    if (result != 0) return FileStatus::FromErrno(errno, "cannot write", m_path);
    return FileStatus::Success();
}

FileStatus AtomicFileWrite::OpenTempForCommit() {
    if (m_tempPath.empty()) {
        return FileStatus::Failure(E_UNEXPECTED, "no file prepared for " + m_path);
    }
    if (m_fd >= 0) return FileStatus::Success();
    // Someone else may have written the file by its name, and replaced it by a file of their
    // own: what the name holds now is what gets published, but never through a link.
    m_fd = open(m_tempPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (m_fd < 0) return FileStatus::FromErrno(errno, "cannot reopen", m_tempPath);
    struct stat info {};
    if (fstat(m_fd, &info) != 0) return FileStatus::FromErrno(errno, "cannot examine", m_tempPath);
    if (!S_ISREG(info.st_mode)) {
        return FileStatus::Failure(E_UNEXPECTED, "'" + m_tempPath + "' is not a regular file");
    }
    m_temp = IdentityOf(info);
    return FileStatus::Success();
}

FileStatus AtomicFileWrite::ReadTemp(std::string& bytes) {
    FileStatus status = ReleaseDescriptor();
    if (status.ok()) status = OpenTempForCommit();
    if (!status.ok()) return status;
    std::string text;
    char buffer[65536];
    off_t at = 0;
    for (;;) {
        const ssize_t got = pread(m_fd, buffer, sizeof buffer, at);
        if (got < 0) {
            if (errno == EINTR) continue;
            return FileStatus::FromErrno(errno, "cannot read", m_tempPath);
        }
        if (got == 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
        at += got;
    }
    bytes = std::move(text);
    return FileStatus::Success();
}

FileStatus AtomicFileWrite::Commit() {
    FileStatus status = OpenTempForCommit();
    if (!status.ok()) return status;
    // The target may have changed since Begin (a pipe or a device put there): judged again.
    const unsigned modeAtBegin = m_keptMode;
    status = JudgeTarget();
    if (!status.ok()) return status;
    if (m_keptMode == 0) m_keptMode = modeAtBegin;
    // Synced already, with the permissions it is to keep: nothing left to make durable.
    if (!m_synced || m_keptMode != m_syncedMode) {
        if (m_keptMode != 0 && fchmod(m_fd, m_keptMode) != 0) {
            return FileStatus::FromErrno(errno, "cannot set the permissions for", m_path);
        }
        if (fsync(m_fd) != 0) return FileStatus::FromErrno(errno, "cannot write", m_path);
    }

    // The name must still lead to the file held open: rename moves names, not descriptors.
    struct stat named {};
    if (lstat(m_tempPath.c_str(), &named) != 0 || !(IdentityOf(named) == m_temp)) {
        return FileStatus::Failure(E_UNEXPECTED,
                                   "'" + m_tempPath + "' was replaced while it was being written");
    }
    if (std::rename(m_tempPath.c_str(), m_path.c_str()) != 0) {
        return FileStatus::FromErrno(errno, "cannot replace", m_path);
    }
    m_published = m_temp;
    m_tempPath.clear();
    status = ReleaseDescriptor();
    // What writers killed before their commit left beside the target goes now.
    RemoveStaleTempFiles(std::filesystem::path(m_path).parent_path(), TempBaseOf(m_path));

    // Make the new directory entry durable too.
    const std::string dir = DirectoryOf(m_path);
    const int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return FileStatus::FromErrno(errno, "cannot sync the directory of", m_path);
    const int synced = fsync(dirFd);
    const int syncError = errno;
    close(dirFd);
    if (synced != 0 && !IsUnsupportedSync(syncError)) {
        return FileStatus::FromErrno(syncError, "cannot sync the directory of", m_path);
    }
    return status;
}

void AtomicFileWrite::Discard() {
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
    if (!m_tempPath.empty()) {
        // The name carries this process's id, so only this process creates it; whoever wrote
        // it by path meanwhile wrote it for us.
        unlink(m_tempPath.c_str());
        m_tempPath.clear();
    }
}

std::string LongestTempPath(const std::string& path) {
    const std::filesystem::path dir = std::filesystem::path(path).parent_path();
    const std::string name =
        TempFileName(TempBaseOf(path), getpid(), std::numeric_limits<unsigned>::max());
    return dir.empty() ? name : (dir / name).string();
}

bool RemoveIfStillOwned(const std::string& path, const FileIdentity& identity) {
    struct stat info {};
    if (!identity.known || lstat(path.c_str(), &info) != 0) return false;
    if (!(IdentityOf(info) == identity)) return false;
    return unlink(path.c_str()) == 0;
}
