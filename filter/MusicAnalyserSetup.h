// The analyser filter as it is registered: the filter and pin setup data the module's
// factory template carries into the filter registry.
#pragma once

#include "platform/dshow/Setup.h"

extern const AMOVIESETUP_FILTER sudMusicAnalyser;
