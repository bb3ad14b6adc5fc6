// Writing a file whole or not at all on Windows: a new temporary file beside the target
// (CreateFileW, CREATE_NEW), flushed to disk (FlushFileBuffers) and moved over the target
// (MoveFileExW, replacing it, written through). Until the move an earlier file stays as it
// was; a temporary file that is not committed is deleted. Bytes are written as they are
// (binary: no line-end translation).
#include "datastore/AtomicFileWrite.h"

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <filesystem>

#include "datastore/ProcessLiveness.h"
#include "datastore/StaleTempFiles.h"
#include "datastore/win32/Win32FileStatus.h"
#include "platform/WideString.h"

namespace {

// Leaves room for the temporary name's prefix and suffix within a file name's 255 characters.
constexpr std::size_t kMaxTempBaseLength = 200;
constexpr int kTempNameAttempts = 100;

std::atomic<unsigned> g_tempCounter{0};

std::filesystem::path WidePath(const std::string& utf8) {
    return std::filesystem::path(Utf8ToWide(utf8));
}

std::string Utf8Of(const std::filesystem::path& path) { return WideToUtf8(path.wstring()); }

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// The file a link or junction at path finally names, or the empty string.
std::wstring FinalPath(const std::wstring& path) {
    const HANDLE h =
        CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    std::wstring final(MAX_PATH, L'\0');
    DWORD n = GetFinalPathNameByHandleW(h, final.data(), DWORD(final.size()), 0);
    if (n >= final.size()) {
        final.resize(n + 1);
        n = GetFinalPathNameByHandleW(h, final.data(), DWORD(final.size()), 0);
    }
    CloseHandle(h);
    if (n == 0 || n >= final.size()) return {};
    final.resize(n);
    if (final.compare(0, 4, L"\\\\?\\") == 0) final.erase(0, 4);
    return final;
}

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
    const std::wstring wide = Utf8ToWide(m_path);
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        // A new file; a missing directory is reported when the temporary file is created.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return FileStatus::Success();
        }
        return FileStatusFromWin32(error, "cannot examine", m_path);
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        // Replace the file the link points to, not the link itself.
        const std::wstring final = FinalPath(wide);
        if (final.empty()) return FileStatusFromWin32(GetLastError(), "cannot resolve", m_path);
        m_targetPath = WideToUtf8(final);
        attributes = GetFileAttributesW(final.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return FileStatus::Success();
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return FileStatus::Failure(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED),
                                   "'" + m_path + "' is a directory");
    }
    if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) {
        return FileStatus::Failure(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED),
                                   "'" + m_path + "' is not a regular file");
    }
    // A read-only file would not be written in place; it is not replaced either.
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return FileStatusFromWin32(ERROR_ACCESS_DENIED, "cannot replace", m_path);
    }
    return FileStatus::Success();
}

FileStatus AtomicFileWrite::CreateTemp() {
    const std::filesystem::path target = WidePath(m_targetPath);
    std::wstring base = target.filename().wstring();
    if (base.size() > kMaxTempBaseLength) base.resize(kMaxTempBaseLength);
    const std::filesystem::path dir = target.parent_path();

    for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
        const std::wstring name = Utf8ToWide(
            TempFileName(WideToUtf8(base), CurrentProcessId(), g_tempCounter.fetch_add(1)));
        const std::filesystem::path candidate =
            dir.empty() ? std::filesystem::path(name) : dir / name;
        const HANDLE h = CreateFileW(candidate.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                     CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            m_tempPath = Utf8Of(candidate);
            m_fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY | _O_WRONLY);
            if (m_fd < 0) {
                CloseHandle(h);
                return FileStatusFromWin32(ERROR_TOO_MANY_OPEN_FILES, "cannot write", m_path);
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

FileStatus AtomicFileWrite::ReleaseDescriptor() {
    if (m_fd < 0) return FileStatus::Success();
    const int result = _close(m_fd);
    m_fd = -1;
    if (result != 0) return FileStatusFromWin32(GetLastError(), "cannot write", m_path);
    return FileStatus::Success();
}

FileStatus AtomicFileWrite::Commit() {
    if (m_tempPath.empty()) {
        return FileStatus::Failure(E_UNEXPECTED, "no file prepared for " + m_path);
    }
    const std::wstring temp = Utf8ToWide(m_tempPath);
    if (m_fd < 0) {
        const HANDLE h = CreateFileW(temp.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            return FileStatusFromWin32(GetLastError(), "cannot reopen", m_tempPath);
        }
        m_fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY | _O_WRONLY);
        if (m_fd < 0) {
            CloseHandle(h);
            return FileStatusFromWin32(ERROR_TOO_MANY_OPEN_FILES, "cannot reopen", m_tempPath);
        }
    }
    if (!FlushFileBuffers(HandleOf(m_fd))) {
        return FileStatusFromWin32(GetLastError(), "cannot write", m_path);
    }
    FileStatus status = ReleaseDescriptor();
    if (!status.ok()) return status;

    if (!MoveFileExW(temp.c_str(), Utf8ToWide(m_targetPath).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return FileStatusFromWin32(GetLastError(), "cannot replace", m_path);
    }
    m_committed = true;
    // What writers killed before their commit left beside the target goes now.
    const std::filesystem::path target = WidePath(m_targetPath);
    std::wstring base = target.filename().wstring();
    if (base.size() > kMaxTempBaseLength) base.resize(kMaxTempBaseLength);
    RemoveStaleTempFiles(target.parent_path(), WideToUtf8(base));
    return FileStatus::Success();
}

void AtomicFileWrite::Discard() {
    if (m_fd >= 0) {
        _close(m_fd);
        m_fd = -1;
    }
    if (!m_committed && !m_tempPath.empty()) {
        DeleteFileW(Utf8ToWide(m_tempPath).c_str());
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
