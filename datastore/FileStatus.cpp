/*
 * Translates a failed system call's errno into an HRESULT and a readable reason, which FromErrno
 * joins into one FileStatus.
 */
#include "datastore/FileStatus.h"

#include <cerrno>
#include <cstring>

// Several errnos share one code; those not listed, including read errors such as EIO, become
// ERROR_WRITE_FAULT.
HRESULT HresultFromErrno(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
#ifdef ETXTBSY
        case ETXTBSY:
#endif
            return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
        case ENOSPC:
#ifdef EDQUOT
        case EDQUOT:
#endif
        case EFBIG:
            return HRESULT_FROM_WIN32(ERROR_DISK_FULL);
        case ENAMETOOLONG:
            return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
        case ENOMEM:
            return E_OUTOFMEMORY;
        default:
            return HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
    }
}

std::string DescribeErrno(int error) {
    if (error == EFBIG) return "file size limit exceeded";
    return std::strerror(error != 0 ? error : EIO);
}

FileStatus FileStatus::FromErrno(int error, const std::string& what, const std::string& path) {
    FileStatus status =
        Failure(HresultFromErrno(error), what + " '" + path + "': " + DescribeErrno(error));
    // An errno of 0 is stored as EIO, matching the text from DescribeErrno, because 0 in
    // systemError means that no system call failed.
    status.systemError = error != 0 ? error : EIO;
    return status;
}
