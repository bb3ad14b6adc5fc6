/*
 * Converts between UTF-8 and UTF-16 on Windows and passes the bytes through unchanged elsewhere.
 */
#include "datastore/FileSystemPath.h"

#include "platform/WideString.h"

std::filesystem::path FileSystemPath(const std::string& hostPath) {
#ifdef _WIN32
    return std::filesystem::path(Utf8ToWide(hostPath));
#else
    return std::filesystem::path(hostPath);
#endif
}

bool HostPathOf(const std::filesystem::path& path, std::string& hostPath) noexcept {
    try {
#ifdef _WIN32
        return TryWideToUtf8(path.native(), hostPath);
#else
        hostPath = path.native();
        return true;
#endif
    } catch (...) {
        // Copying or converting may run out of memory; the output is then emptied.
        hostPath.clear();
        return false;
    }
}
