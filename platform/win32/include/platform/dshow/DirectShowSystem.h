// The DirectShow declarations of the system: interfaces (strmif.h, control.h), identifiers
// (uuids.h), event codes (evcode.h) and result codes (vfwmsgs.h).
#pragma once

#include "platform/Win32Types.h"
// The Win32 and COM declarations first: the DirectShow headers build on them.
#include <control.h>
#include <evcode.h>
#include <objbase.h>
#include <strmif.h>
#include <uuids.h>
#include <vfwmsgs.h>
