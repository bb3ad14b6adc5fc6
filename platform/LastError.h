// The thread's last-error code, as kept by the Win32 kernel for each thread.
#pragma once

#include "platform/Win32Types.h"

DWORD GetLastError();
void SetLastError(DWORD code);
