// On Windows the debugger break and the debugger test are the kernel's.
#pragma once

#include "platform/Win32Types.h"
