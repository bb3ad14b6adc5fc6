// On Windows the message box is user32's MessageBoxA, with its button and answer codes.
#pragma once

#include "platform/Win32Types.h"
