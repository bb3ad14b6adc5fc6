// Everything of the COM stand-in.
#pragma once

#include "platform/com/ClassFactory.h"
#include "platform/com/ComModule.h"
#include "platform/com/ComServer.h"
#include "platform/com/FilterRegistry.h"
#include "platform/com/Guid.h"
#include "platform/com/TaskMemory.h"
#include "platform/com/Unknown.h"
#include "platform/com/VersionInfo.h"
