/*
 * Builds fragments of MLT XML as plain strings, which the caller joins in document order. The
 * indent arguments become string lengths, so they must not be negative.
 */
#include "markers/MltXml.h"

#include "markers/MarkerTextEscape.h"
#include "markers/Timecode.h"

std::string MltProperty(const std::string& name, const std::string& value, int indent) {
    // ValidText runs before XmlEscape, because escaping lets through control characters that XML
    // forbids.
    return std::string(indent, ' ') + "<property name=\"" + XmlEscape(ValidText(name)) + "\">" +
           XmlEscape(ValidText(value)) + "</property>\n";
}

std::string MltProfileName(const FrameRate& fps) {
    std::string digits;
    // The name without its point: "29.97" gives "2997".
    for (const char c : fps.Name()) {
        if (c != '.') digits += c;
    }
    // Matched on the exact fraction, so the result does not depend on how the rate's name is
    // spelled.
    if (fps.den == 1001 && fps.num == 24000) digits = "2398";  // MLT's name for 23.976
    return "atsc_1080p_" + digits;
}

std::string MltProfile(const FrameRate& fps, int indent) {
    return std::string(indent, ' ') + "<profile description=\"HD 1080p " + fps.Name() +
           " fps\" width=\"1920\" height=\"1080\" progressive=\"1\" sample_aspect_num=\"1\" "
           "sample_aspect_den=\"1\" display_aspect_num=\"16\" display_aspect_den=\"9\" "
           "frame_rate_num=\"" +
           std::to_string(fps.num) + "\" frame_rate_den=\"" + std::to_string(fps.den) +
           "\" colorspace=\"709\"/>\n";
}

std::string MltClock(int64_t frame, const FrameRate& fps) {
    return FormatClock(fps.SecondsAt(frame));
}
