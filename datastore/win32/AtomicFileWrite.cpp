// Writing a file whole or not at all on Windows: a new temporary file beside the target
// (CreateFileW, CREATE_NEW: never an existing name or a planted link), flushed to disk
// (FlushFileBuffers) and moved over the target (MoveFileExW, replacing it, written through).
// Until the move an earlier file stays as it was; a temporary file that is not committed is
// deleted. Bytes are written as they are (binary: no line-end translation). Files are told
// apart by volume serial number and file index, as POSIX tells them by device and inode.
#include "datastore/AtomicFileWrite.h"

#include <atomic>
#include <filesystem>

#include "datastore/FileSystemPath.h"
#include "datastore/ProcessLiveness.h"
#include "datastore/StaleTempFiles.h"
#include "datastore/win32/Win32FileStatus.h"
#include "platform/WideString.h"

namespace {

// Leaves room for the temporary name's prefix and suffix within a file name's 255 characters.
constexpr std::size_t kMaxTempBaseLength = 200;
constexpr int kTempNameAttempts = 100;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::atomic<unsigned> g_tempCounter{0};

std::wstring TempBaseOf(const std::string& path) {
    std::wstring base = FileSystemPath(path).filename().wstring();
    if (base.size() > kMaxTempBaseLength) base.resize(kMaxTempBaseLength);
    return base;
}

// m_fd holds the temporary file's handle (Windows handles fit in 32 bits); -1 when closed.
HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(fd); }
int DescriptorOf(HANDLE h) { return static_cast<int>(reinterpret_cast<intptr_t>(h)); }

bool IdentityOf(HANDLE h, FileIdentity* identity, DWORD* attributes = nullptr) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) return false;
    identity->device = info.dwVolumeSerialNumber;
    identity->inode =
        (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    identity->known = true;
    if (attributes != nullptr) *attributes = info.dwFileAttributes;
    return true;
}

// The identity of the file a name itself holds (a link is not followed).
bool IdentityOfName(const std::wstring& name, FileIdentity* identity) {
    const HANDLE h =
        CreateFileW(name.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool known = IdentityOf(h, identity);
    CloseHandle(h);
    return known;
}

}  // namespace

FileStatus JudgeOutputTarget(const std::string& path, unsigned* keptMode) {
    // Windows keeps no permission bits to carry over.
    if (keptMode != nullptr) *keptMode = 0;
    if (path.empty()) return FileStatus::Failure(E_INVALIDARG, "no file name given");
    // What the path leads to: a link is judged by its target; a dangling link is as a
    // missing file (the link is replaced).
    const HANDLE h = CreateFileW(Utf8ToWide(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // A new file; a missing directory is reported when the temporary file is created.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return FileStatus::Success();
        }
        return FileStatusFromWin32(error, "cannot examine", path);
    }
    // Moving a file over a directory or a device would not write it. A device has no file
    // information to examine: its type is asked first.
    const DWORD type = GetFileType(h);
    FileIdentity ignored;
    DWORD attributes = 0;
    const bool examined = type == FILE_TYPE_DISK && IdentityOf(h, &ignored, &attributes);
    const DWORD error = GetLastError();
    CloseHandle(h);
    if (type != FILE_TYPE_DISK) {
        return FileStatus::Failure(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED),
                                   "'" + path + "' is not a regular file");
    }
    if (!examined) return FileStatusFromWin32(error, "cannot examine", path);
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return FileStatus::Failure(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED),
                                   "'" + path + "' is a directory, not a regular file");
    }
    // A read-only file would not be written in place; it is not replaced either.
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return FileStatusFromWin32(ERROR_ACCESS_DENIED, "cannot replace", path);
    }
    return FileStatus::Success();
}

FileStatus AtomicFileWrite::CreateTemp() {
    const std::filesystem::path dir = FileSystemPath(m_path).parent_path();
    const std::string base = WideToUtf8(TempBaseOf(m_path));
    for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
        const std::filesystem::path name =
            Utf8ToWide(TempFileName(base, CurrentProcessId(), g_tempCounter.fetch_add(1)));
        const std::filesystem::path candidate = dir.empty() ? name : dir / name;
        // Always a new file of our own: never through a planted link, never an existing one.
        const HANDLE h =
            CreateFileW(candidate.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            m_fd = DescriptorOf(h);
            m_tempPath = WideToUtf8(candidate.wstring());
            if (!IdentityOf(h, &m_temp)) {
                return FileStatusFromWin32(GetLastError(), "cannot examine", m_tempPath);
            }
            return FileStatus::Success();
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            return FileStatusFromWin32(error, "cannot create a file beside", m_path);
        }
    }
    return FileStatusFromWin32(ERROR_FILE_EXISTS, "cannot create a file beside", m_path);
}

FileStatus AtomicFileWrite::Write(const std::string& bytes) {
    if (m_fd < 0) return FileStatus::Failure(E_UNEXPECTED, "no file open for " + m_path);
    m_synced = false;
    const char* next = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const DWORD chunk = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!WriteFile(HandleOf(m_fd), next, chunk, &written, nullptr)) {
            return FileStatusFromWin32(GetLastError(), "cannot write", m_path);
        }
        next += written;
        left -= written;
    }
    return FileStatus::Success();
}

FileStatus AtomicFileWrite::Sync() {
    if (m_fd < 0) return FileStatus::Failure(E_UNEXPECTED, "no file open for " + m_path);
    if (!FlushFileBuffers(HandleOf(m_fd))) {
        return FileStatusFromWin32(GetLastError(), "cannot write", m_path);
    }
    m_synced = true;
    return FileStatus::Success();
}

FileStatus AtomicFileWrite::ReleaseDescriptor() {
    m_synced = false;
    if (m_fd < 0) return FileStatus::Success();
    const BOOL closed = CloseHandle(HandleOf(m_fd));
    m_fd = -1;
    if (!closed) return FileStatusFromWin32(GetLastError(), "cannot write", m_path);
    return FileStatus::Success();
}

FileStatus AtomicFileWrite::OpenTempForCommit() {
    if (m_tempPath.empty()) {
        return FileStatus::Failure(E_UNEXPECTED, "no file prepared for " + m_path);
    }
    if (m_fd >= 0) return FileStatus::Success();
    // Someone else may have written the file by its name, and replaced it by a file of their
    // own: what the name holds now is what gets published, but never through a link.
    const HANDLE h =
        CreateFileW(Utf8ToWide(m_tempPath).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return FileStatusFromWin32(GetLastError(), "cannot reopen", m_tempPath);
    }
    m_fd = DescriptorOf(h);
    DWORD attributes = 0;
    if (!IdentityOf(h, &m_temp, &attributes)) {
        return FileStatusFromWin32(GetLastError(), "cannot examine", m_tempPath);
    }
    if ((attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0 ||
        GetFileType(h) != FILE_TYPE_DISK) {
        return FileStatus::Failure(E_UNEXPECTED, "'" + m_tempPath + "' is not a regular file");
    }
    return FileStatus::Success();
}

FileStatus AtomicFileWrite::ReadTemp(std::string& bytes) {
    FileStatus status = ReleaseDescriptor();
    if (status.ok()) status = OpenTempForCommit();
    if (!status.ok()) return status;
    std::string text;
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(HandleOf(m_fd), buffer, sizeof buffer, &got, nullptr)) {
            return FileStatusFromWin32(GetLastError(), "cannot read", m_tempPath);
        }
        if (got == 0) break;
        text.append(buffer, got);
    }
    bytes = std::move(text);
    return FileStatus::Success();
}

FileStatus AtomicFileWrite::Commit() {
    FileStatus status = OpenTempForCommit();
    if (!status.ok()) return status;
    // The target may have changed since Begin (a directory or a device put there): judged
    // again.
    status = JudgeTarget();
    if (!status.ok()) return status;
    if (!m_synced && !FlushFileBuffers(HandleOf(m_fd))) {
        return FileStatusFromWin32(GetLastError(), "cannot write", m_path);
    }
    // The file cannot be moved while it is open here; its name must still lead to it.
    status = ReleaseDescriptor();
    if (!status.ok()) return status;
    const std::wstring temp = Utf8ToWide(m_tempPath);
    FileIdentity named;
    if (!IdentityOfName(temp, &named) || !(named == m_temp)) {
        return FileStatus::Failure(E_UNEXPECTED,
                                   "'" + m_tempPath + "' was replaced while it was being written");
    }
    if (!MoveFileExW(temp.c_str(), Utf8ToWide(m_path).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return FileStatusFromWin32(GetLastError(), "cannot replace", m_path);
    }
    m_published = m_temp;
    m_tempPath.clear();
    // What writers killed before their commit left beside the target goes now.
    RemoveStaleTempFiles(FileSystemPath(m_path).parent_path(), WideToUtf8(TempBaseOf(m_path)));
    return FileStatus::Success();
}

void AtomicFileWrite::Discard() {
    if (m_fd >= 0) {
        CloseHandle(HandleOf(m_fd));
        m_fd = -1;
    }
    if (!m_tempPath.empty()) {
        // The name carries this process's id, so only this process creates it.
        DeleteFileW(Utf8ToWide(m_tempPath).c_str());
        m_tempPath.clear();
    }
}

bool RemoveIfStillOwned(const std::string& path, const FileIdentity& identity) {
    const std::wstring name = Utf8ToWide(path);
    FileIdentity current;
    if (!identity.known || !IdentityOfName(name, &current) || !(current == identity)) return false;
    return DeleteFileW(name.c_str()) != 0;
}
