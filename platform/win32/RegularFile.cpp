// Windows has no FIFOs at a file name; a name that leads to a device or a pipe is still
// refused, as on the other targets.
#include "platform/RegularFile.h"

#include <io.h>
#include <windows.h>

#include <cerrno>

#include "platform/WideString.h"

std::FILE* OpenRegularFile(const std::string& path, const char* mode) {
    std::FILE* file = std::fopen(path.c_str(), mode);
    if (file == nullptr) return nullptr;
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        std::fclose(file);
        errno = EINVAL;
        return nullptr;
    }
    return file;
}

bool ReadRegularFile(const std::string& path, std::string& bytes, RegularFileStep* failedStep) {
    const auto fail = [failedStep](RegularFileStep step) {
        if (failedStep != nullptr) *failedStep = step;
        return false;
    };
    const std::wstring wide = Utf8ToWide(path);
    // A directory cannot be opened as a file at all; say what it is.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        errno = EISDIR;
        return fail(RegularFileStep::kNotRegular);
    }
    const HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return fail(RegularFileStep::kOpen);
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        errno = EINVAL;
        return fail(RegularFileStep::kNotRegular);
    }
    std::string content;
    char buffer[65536];
    while (true) {
        DWORD got = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
            const DWORD error = GetLastError();
            CloseHandle(file);
            SetLastError(error);
            return fail(RegularFileStep::kRead);
        }
        if (got == 0) break;
        content.append(buffer, got);
    }
    CloseHandle(file);
    bytes = std::move(content);
    return true;
}
