// On Windows these DirectShow declarations are the system's.
#pragma once

#include "platform/dshow/DirectShowSystem.h"
#include "platform/dshow/MediaType.h"
