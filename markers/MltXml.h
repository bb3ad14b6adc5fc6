// The pieces of MLT XML that the Shotcut and the Kdenlive projects share.
#pragma once

#include <cstdint>
#include <string>

#include "markers/FrameRate.h"

// `<property name="NAME">VALUE</property>` on a line of its own, both escaped.
std::string MltProperty(const std::string& name, const std::string& value, int indent);

// The 1080p profile at `fps` (the <profile> element), its description "HD 1080p 25 fps".
std::string MltProfile(const FrameRate& fps, int indent);

// MLT's name of that profile, "atsc_1080p_2997".
std::string MltProfileName(const FrameRate& fps);

// A frame as MLT's clock notation at `fps`, "00:01:02.040", which MLT reads back as the
// same frame.
std::string MltClock(int64_t frame, const FrameRate& fps);
