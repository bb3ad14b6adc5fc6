// On Windows the base types, result codes and helpers are the system's own.
#pragma once

#include <windows.h>

#include <cstdint>

// The media time unit (100 ns) is DirectShow's; interfaces of the project's own use it too.
typedef LONGLONG REFERENCE_TIME;
