// A failed Win32 file call as a FileStatus: the error as HRESULT, the reason naming what was
// attempted, the path and the system's message.
#pragma once

#include <string>

#include "datastore/FileStatus.h"

FileStatus FileStatusFromWin32(DWORD error, const std::string& what, const std::string& path);
