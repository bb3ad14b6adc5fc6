#include "markers/OtioWriter.h"

#include <nlohmann/json.hpp>

#include "markers/MarkerTextEscape.h"

namespace {

using Json = nlohmann::ordered_json;

Json RationalTime(double value, const FrameRate& fps) {
    return {{"OTIO_SCHEMA", "RationalTime.1"}, {"rate", fps.Fps()}, {"value", value}};
}

Json TimeRange(double start, double duration, const FrameRate& fps) {
    return {{"OTIO_SCHEMA", "TimeRange.1"},
            {"duration", RationalTime(duration, fps)},
            {"start_time", RationalTime(start, fps)}};
}

Json OtioMarker(const Marker& marker, const FrameRate& fps) {
    return {{"OTIO_SCHEMA", "Marker.2"},
            {"metadata",
             {{"musicanalyse",
               {{"kind", MarkerKindName(marker.kind)},
                {"strength", marker.strength},
                {"seconds", marker.time}}}}},
            {"name", OneLineText(marker.text)},
            {"color", MarkerColourName(marker.kind)},
            {"marked_range", TimeRange(static_cast<double>(fps.FrameAt(marker.time)), 0, fps)},
            {"comment", ""}};
}

Json SongClip(const MarkerDocument& document) {
    const double frames = static_cast<double>(document.SongFrames());
    const std::string title = ValidText(document.Title());
    Json reference = {{"OTIO_SCHEMA", "ExternalReference.1"},
                      {"metadata", Json::object()},
                      {"name", title},
                      {"available_range", TimeRange(0, frames, document.fps)},
                      {"available_image_bounds", nullptr},
                      {"target_url", FileUrl(document.songPath)}};
    return {{"OTIO_SCHEMA", "Clip.2"},
            {"metadata", Json::object()},
            {"name", title},
            {"source_range", TimeRange(0, frames, document.fps)},
            {"effects", Json::array()},
            {"markers", Json::array()},
            {"enabled", true},
            {"media_references", {{"DEFAULT_MEDIA", reference}}},
            {"active_media_reference_key", "DEFAULT_MEDIA"}};
}

}  // namespace

std::string FileUrl(const std::string& absolutePath) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const unsigned char c : absolutePath) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~' ||
                           c == '/';
        if (plain) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    return url;
}

std::string FormatOtio(const MarkerDocument& document) {
    Json markers = Json::array();
    for (const Marker& marker : document.markers) {
        markers.push_back(OtioMarker(marker, document.fps));
    }
    Json track = {{"OTIO_SCHEMA", "Track.1"}, {"metadata", Json::object()},
                  {"name", "Song"},           {"source_range", nullptr},
                  {"effects", Json::array()}, {"markers", Json::array()},
                  {"enabled", true},          {"children", Json::array({SongClip(document)})},
                  {"kind", "Audio"}};
    Json stack = {{"OTIO_SCHEMA", "Stack.1"}, {"metadata", Json::object()},
                  {"name", "tracks"},         {"source_range", nullptr},
                  {"effects", Json::array()}, {"markers", std::move(markers)},
                  {"enabled", true},          {"children", Json::array({std::move(track)})}};
    Json timeline = {{"OTIO_SCHEMA", "Timeline.1"},
                     {"metadata", {{"musicanalyse", {{"fps", document.fps.Name()}}}}},
                     {"name", ValidText(document.Title())},
                     {"global_start_time", nullptr},
                     {"tracks", std::move(stack)}};
    return timeline.dump(4, ' ', false, Json::error_handler_t::replace) + "\n";
}
