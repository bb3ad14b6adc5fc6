// The thread's last-error code, as kept by the Win32 kernel for each thread.
#pragma once

#ifdef _WIN32
#error "the stand-in's header in a Windows build: platform/win32/include must come first"
#endif

#include "platform/Win32Types.h"

DWORD GetLastError();
void SetLastError(DWORD code);
