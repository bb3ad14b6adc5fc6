// On Windows the multimedia file I/O functions are WinMM's.
#pragma once

#include "platform/Win32Types.h"
// The Win32 declarations first: mmsystem.h builds on them.
#include <mmsystem.h>

// WinMM takes the name as a non-constant string, which it does not change.
inline HMMIO mmioOpenW(const wchar_t* fileName, LPMMIOINFO info, DWORD flags) {
    return ::mmioOpenW(const_cast<LPWSTR>(fileName), info, flags);
}
