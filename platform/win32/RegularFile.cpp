// Windows has no FIFOs at a file name; a name that leads to a device or a pipe is still
// refused, as on the other targets.
#include "platform/RegularFile.h"

#include <io.h>
#include <windows.h>

#include <cerrno>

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

bool ReadRegularFile(const std::string& path, std::string& bytes) {
    std::FILE* file = OpenRegularFile(path, "rb");
    if (file == nullptr) return false;
    std::string content;
    char buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) content.append(buffer, got);
    const bool ok = std::ferror(file) == 0;
    std::fclose(file);
    if (ok) bytes = std::move(content);
    return ok;
}
