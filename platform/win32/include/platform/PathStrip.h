// On Windows the shell's light-weight utility library strips paths (PathStripPathA).
#pragma once

#include "platform/Win32Types.h"
// The Win32 declarations first: shlwapi.h builds on them.
#include <shlwapi.h>
