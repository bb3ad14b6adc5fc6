// Reading a whole regular file on Windows (binary: the bytes as they are on disk).
#include "datastore/ReadWholeFile.h"

#include "datastore/win32/Win32FileStatus.h"
#include "platform/WideString.h"

// Gathers the content in a local string and hands it over only once the end was reached, so on
// failure `bytes` keeps what it held.
FileStatus ReadWholeFile(const std::string& path, std::string& bytes) {
    if (path.empty()) return FileStatus::Failure(E_INVALIDARG, "no file name given");
    const std::wstring wide = Utf8ToWide(path);
    // A directory cannot be opened as a file at all; say what it is.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    // A failed attribute query is not reported here: the open below fails or succeeds on its own
    // and supplies the error.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return FileStatus::Failure(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED),
                                   "'" + path + "' is not a regular file");
    }
    // Full sharing lets the open succeed while another process has the file open for writing, and
    // lets others rename or delete it meanwhile.
    const HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return FileStatusFromWin32(GetLastError(), "cannot open", path);

    FileStatus status;
    // A device name such as NUL can open successfully, so the handle's type is checked too; the
    // failure skips the loop but still reaches CloseHandle.
    if (GetFileType(file) != FILE_TYPE_DISK) {
        status = FileStatus::Failure(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED),
                                     "'" + path + "' is not a regular file");
    }
    std::string content;
    char buffer[65536];
    while (status.ok()) {
        DWORD got = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
            status = FileStatusFromWin32(GetLastError(), "cannot read", path);
            break;
        }
        // A successful read of zero bytes is the end of the file.
        if (got == 0) break;
        content.append(buffer, got);
    }
    CloseHandle(file);
    if (status.ok()) bytes = std::move(content);
    return status;
}
