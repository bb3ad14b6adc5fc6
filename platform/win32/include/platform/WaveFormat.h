// On Windows the wave format records are the multimedia headers' (mmreg).
#pragma once

#include "platform/Win32Types.h"
// The Win32 declarations first: mmreg.h builds on them.
#include <mmreg.h>
