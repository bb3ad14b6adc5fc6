// Everything of DirectShow: the interfaces and media types (the system's on Windows, the
// stand-in's elsewhere), the base classes, and the stand-in's own filter graph.
#pragma once

#include "platform/WaveFormat.h"
#include "platform/com/Com.h"
#include "platform/dshow/BaseAllocator.h"
#include "platform/dshow/BaseFilter.h"
#include "platform/dshow/BaseInputPin.h"
#include "platform/dshow/BaseOutputPin.h"
#include "platform/dshow/BasePin.h"
#include "platform/dshow/CMediaType.h"
#include "platform/dshow/CritSec.h"
#include "platform/dshow/ErrorCodes.h"
#include "platform/dshow/FileSinkInterface.h"
#include "platform/dshow/FilterInterfaces.h"
#include "platform/dshow/MediaSample.h"
#include "platform/dshow/MediaType.h"
#include "platform/dshow/MemAllocator.h"
#include "platform/dshow/PinInterfaces.h"
#include "platform/dshow/PosPassThru.h"
#include "platform/dshow/RenderedInputPin.h"
#include "platform/dshow/SeekingInterfaces.h"
#include "platform/dshow/Setup.h"
#include "platform/dshow/Source.h"
#ifndef _WIN32
#include "platform/dshow/FilterGraph.h"
#endif
