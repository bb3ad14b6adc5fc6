/*
 * Writes a complete MLT project as text. Marker times are snapped to frames and turned into clock
 * strings, collected as ShotcutMarker values and then printed as nested properties inside the
 * tractor. The producers, playlist entries and tractor all share one in/out span covering the
 * whole song.
 */
#include "markers/ShotcutWriter.h"

#include "markers/MarkerTextEscape.h"
#include "markers/MltXml.h"

namespace {

std::string Indent(int spaces) { return std::string(spaces, ' '); }

}  // namespace

std::vector<ShotcutMarker> ShotcutMarkers(const std::vector<Marker>& markers,
                                          const FrameRate& fps) {
    std::vector<ShotcutMarker> shotcut;
    shotcut.reserve(markers.size());
    for (const Marker& marker : markers) {
        // Going through the frame number puts the marker on a frame boundary. The same string
        // serves as start and end.
        const std::string at = MltClock(fps.FrameAt(marker.time), fps);
        shotcut.push_back({OneLineText(marker.text), at, at, MarkerColourHex(marker.kind)});
    }
    return shotcut;
}

// The names count up from 0 in the order of the vector. The fields are passed unescaped, as
// MltProperty escapes them, and an empty list still yields the enclosing element.
std::string ShotcutMarkersXml(const std::vector<ShotcutMarker>& markers, int indent) {
    std::string xml = Indent(indent) + "<properties name=\"shotcut:markers\">\n";
    for (size_t i = 0; i < markers.size(); ++i) {
        xml += Indent(indent + 2) + "<properties name=\"" + std::to_string(i) + "\">\n";
        xml += MltProperty("text", markers[i].text, indent + 4);
        xml += MltProperty("start", markers[i].start, indent + 4);
        xml += MltProperty("end", markers[i].end, indent + 4);
        xml += MltProperty("color", markers[i].color, indent + 4);
        xml += Indent(indent + 2) + "</properties>\n";
    }
    xml += Indent(indent) + "</properties>\n";
    return xml;
}

std::string FormatShotcutProject(const MarkerDocument& document) {
    const FrameRate& fps = document.fps;
    const int64_t frames = document.SongFrames();
    const std::string in = MltClock(0, fps);
    // MLT's out point is inclusive, so it names the last frame while length holds the count: 250
    // frames at 25 fps run from frame 0 to 249, which starts at 9.96 s. The song needs at least
    // one frame for this to hold.
    const std::string out = MltClock(frames - 1, fps);
    const std::string length = std::to_string(frames);
    // Escaped here because it goes straight into attributes. The caption below starts again from
    // the raw title, since MltProperty would escape this one a second time and turn "&amp;" into
    // "&amp;amp;".
    const std::string title = XmlEscape(OneLineText(document.Title()));
    const std::string span = "in=\"" + in + "\" out=\"" + out + "\"";

    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    xml +=
        "<mlt LC_NUMERIC=\"C\" version=\"7.12.0\" title=\"" + title + "\" producer=\"main_bin\">\n";
    xml += MltProfile(fps, 2);
    xml += "  <playlist id=\"main_bin\">\n" + MltProperty("xml_retain", "1", 4) + "  </playlist>\n";
    xml += "  <producer id=\"black\" " + span + ">\n";
    xml += MltProperty("length", length, 4) + MltProperty("eof", "pause", 4) +
           MltProperty("resource", "0", 4) + MltProperty("aspect_ratio", "1", 4) +
           MltProperty("mlt_service", "color", 4) + MltProperty("mlt_image_format", "rgba", 4) +
           MltProperty("set.test_audio", "0", 4);
    xml += "  </producer>\n";
    xml += "  <playlist id=\"background\">\n    <entry producer=\"black\" " + span +
           "/>\n  </playlist>\n";
    xml += "  <producer id=\"song\" " + span + ">\n";
    // The resource path skips OneLineText: a tab or line break in it must survive, or the path
    // would name another file.
    xml += MltProperty("length", length, 4) + MltProperty("eof", "pause", 4) +
           MltProperty("resource", document.songRelativePath, 4) +
           MltProperty("mlt_service", "avformat-novalidate", 4) +
           MltProperty("shotcut:caption", OneLineText(document.Title()), 4);
    xml += "  </producer>\n";
    xml += "  <playlist id=\"playlist0\">\n" + MltProperty("shotcut:audio", "1", 4) +
           MltProperty("shotcut:name", "A1", 4) + "    <entry producer=\"song\" " + span +
           "/>\n  </playlist>\n";
    xml += "  <tractor id=\"tractor0\" title=\"" + title + "\" " + span + ">\n";
    xml += MltProperty("shotcut", "1", 4) + MltProperty("shotcut:projectAudioChannels", "2", 4) +
           MltProperty("shotcut:projectFolder", "0", 4);
    xml += ShotcutMarkersXml(ShotcutMarkers(document.markers, fps), 4);
    // The order of the tracks sets their numbers: background is 0 and playlist0 is 1, the values
    // a_track and b_track use in the transition.
    xml += "    <track producer=\"background\"/>\n";
    xml += "    <track producer=\"playlist0\" hide=\"video\"/>\n";
    xml += "    <transition id=\"transition0\">\n" + MltProperty("a_track", "0", 6) +
           MltProperty("b_track", "1", 6) + MltProperty("mlt_service", "mix", 6) +
           MltProperty("always_active", "1", 6) + MltProperty("sum", "1", 6) +
           "    </transition>\n";
    xml += "  </tractor>\n</mlt>\n";
    return xml;
}
