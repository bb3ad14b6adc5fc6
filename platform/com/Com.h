// Everything of COM the modules and hosts use: the system's on Windows with the base
// classes' factories; the stand-in's module loading, registry and version information
// elsewhere.
#pragma once

#include "platform/com/ClassFactory.h"
#include "platform/com/ComServer.h"
#include "platform/com/Guid.h"
#include "platform/com/TaskMemory.h"
#include "platform/com/Unknown.h"
#ifndef _WIN32
#include "platform/com/ComModule.h"
#include "platform/com/FilterRegistry.h"
#include "platform/com/VersionInfo.h"
#endif
