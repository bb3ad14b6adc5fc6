/*
 * Saves the thread's last-error code around the _waccess query, whose own failure could overwrite
 * it.
 */
#include "diagnostics/PathExists.h"

#include "platform/HostPath.h"
#include "platform/LastError.h"

bool PathExists(const wchar_t* path) {
    const DWORD saved = GetLastError();
    const bool exists = _waccess(path, ACCESS_EXISTS) == 0;
    SetLastError(saved);
    return exists;
}
