/*
 * Lets code written with Windows paths reach files on a POSIX host. Paths on drive C are moved
 * under the directory in TAVLO_DRIVE_C, or under / when that is unset or empty; other paths pass
 * through unchanged. _waccess checks the translated path and reports a failure through both errno
 * and the Win32 last error.
 */
#include "platform/HostPath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/LastError.h"
#include "platform/WideString.h"

namespace {

// A bare C: and the drive-relative form C:x do not match; the separator is required.
bool IsDriveC(const std::string& p) {
    return p.size() >= 3 && (p[0] == 'C' || p[0] == 'c') && p[1] == ':' &&
           (p[2] == '\\' || p[2] == '/');
}

DWORD Win32ErrorFromErrno(int err) {
    switch (err) {
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS:
            return ERROR_ACCESS_DENIED;
        case ENAMETOOLONG:
            return ERROR_FILENAME_EXCED_RANGE;
        default:
            return ERROR_INVALID_PARAMETER;
    }
}

}  // namespace

std::string HostPathFromWindows(const char* path) {
    std::string p = path != nullptr ? path : "";
    if (!IsDriveC(p)) return p;
    const char* root = std::getenv("TAVLO_DRIVE_C");
    std::string host = (root != nullptr && *root != '\0') ? root : "/";
    std::string rest = p.substr(3);
    for (char& c : rest) {
        if (c == '\\') c = '/';
    }
    // With the root /mnt/c, C:\a\b.wav becomes /mnt/c/a/b.wav; the root / already ends in a slash
    // and gets no second one.
    if (host.back() != '/') host += '/';
    return host + rest;
}

std::string HostPathFromWindows(const wchar_t* path) {
    // A name without a byte form names no file.
    std::string bytes;
    if (!TryWideToUtf8(path, bytes)) return {};
    return HostPathFromWindows(bytes.c_str());
}

int _waccess(const wchar_t* path, int mode) {
    if (path == nullptr) {
        errno = EINVAL;
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    // F_OK is 0, so a mode with neither bit set tests existence only.
    int how = F_OK;
    if (mode & ACCESS_WRITE) how |= W_OK;
    if (mode & ACCESS_READ) how |= R_OK;
    const std::string host = HostPathFromWindows(path);
    if (access(host.c_str(), how) == 0) {
        // A file without any write bit is read-only for everyone, as the Windows read-only
        // attribute is, even for a superuser whom access() would let through.
        struct stat st {};
        if (!(mode & ACCESS_WRITE) ||
            (stat(host.c_str(), &st) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0)) {
            return 0;
        }
        // access() succeeded, so the refusal needs its own errno, which maps to
        // ERROR_ACCESS_DENIED below.
        errno = EACCES;
    }
    SetLastError(Win32ErrorFromErrno(errno));
    return -1;
}
