// On Windows the COM task allocator is ole32's (CoTaskMemAlloc, CoTaskMemFree).
#pragma once

#include <objbase.h>

#include "platform/Win32Types.h"
