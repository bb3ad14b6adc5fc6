// On Windows the thread's last-error code is the kernel's (GetLastError, SetLastError).
#pragma once

#include "platform/Win32Types.h"
