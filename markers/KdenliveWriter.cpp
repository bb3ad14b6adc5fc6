/*
 * Assembles the project as one XML string, from the parts that are referred to towards the parts
 * that refer to them: song producer, bin playlist, black background, the song again for the
 * timeline, the track's playlists, the track's tractor and the main tractor. Every element that
 * carries a span shares the one computed from the song's frame count. The guides and their
 * categories are JSON lists stored as properties of the bin playlist, linked by the category
 * number GuideCategory gives.
 */
#include "markers/KdenliveWriter.h"

#include <nlohmann/json.hpp>

#include "markers/MarkerTextEscape.h"
#include "markers/MltXml.h"

namespace {

constexpr const char* kDocumentVersion = "1.04";
constexpr const char* kKdenliveVersion = "22.12.3";
// Shared by both song producers and the timeline entry, which marks them as the same bin clip.
constexpr const char* kSongClipId = "2";  // the bin's first clip id in Kdenlive's numbering

// The enum's order is the stored category number, so reordering MarkerKind changes the numbers in
// both JSON lists.
int GuideCategory(MarkerKind kind) { return static_cast<int>(kind); }

}  // namespace

std::string KdenliveGuides(const MarkerDocument& document) {
    nlohmann::json guides = nlohmann::json::array();
    for (const Marker& marker : document.markers) {
        // A marker at 1.04 s becomes pos 26 at 25 fps: guides are placed by frame, so the position
        // depends on the document's rate.
        guides.push_back({{"comment", OneLineText(marker.text)},
                          {"pos", document.fps.FrameAt(marker.time)},
                          {"type", GuideCategory(marker.kind)}});
    }
    // The replace handler puts U+FFFD where the text is not valid UTF-8; with the default strict
    // handler dump would throw and no project would be written.
    return guides.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string KdenliveGuideCategories() {
    nlohmann::json categories = nlohmann::json::array();
    // Lists each kind even if no marker uses it, so the categories are the same in every project.
    for (const MarkerKind kind : {MarkerKind::cut, MarkerKind::flash, MarkerKind::beat}) {
        categories.push_back({{"color", MarkerColourHex(kind)},
                              {"comment", MarkerKindName(kind)},
                              {"index", GuideCategory(kind)}});
    }
    return categories.dump();
}

std::string FormatKdenliveProject(const MarkerDocument& document) {
    const FrameRate& fps = document.fps;
    const int64_t frames = document.SongFrames();
    // MLT's out point is inclusive: 250 frames run from 0 to 249, while the length property stays
    // 250. SongFrames is at least 1, so out never falls below 0.
    const std::string out = std::to_string(frames - 1);
    const std::string span = "in=\"0\" out=\"" + out + "\"";
    const std::string title = OneLineText(document.Title());

    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    xml += "<mlt LC_NUMERIC=\"C\" version=\"7.12.0\" producer=\"main_bin\">\n";
    xml += MltProfile(fps, 1);
    // The song is written twice under different ids, once for the bin and once for the timeline;
    // all else in the two producers is equal.
    const auto song = [&](const std::string& id) {
        return " <producer id=\"" + id + "\" " + span + ">\n" +
               MltProperty("length", std::to_string(frames), 2) + MltProperty("eof", "pause", 2) +
               MltProperty("resource", document.songRelativePath, 2) +
               MltProperty("mlt_service", "avformat-novalidate", 2) +
               MltProperty("kdenlive:clipname", title, 2) +
               MltProperty("kdenlive:clip_type", "1", 2) +
               MltProperty("kdenlive:folderid", "-1", 2) +
               MltProperty("kdenlive:id", kSongClipId, 2) + " </producer>\n";
    };
    xml += song("producer0");
    xml += " <playlist id=\"main_bin\">\n";
    xml += MltProperty("kdenlive:docproperties.audioChannels", "2", 2);
    xml += MltProperty("kdenlive:docproperties.guides", KdenliveGuides(document), 2);
    xml += MltProperty("kdenlive:docproperties.guidesCategories", KdenliveGuideCategories(), 2);
    xml += MltProperty("kdenlive:docproperties.kdenliveversion", kKdenliveVersion, 2);
    xml += MltProperty("kdenlive:docproperties.profile", MltProfileName(fps), 2);
    xml += MltProperty("kdenlive:docproperties.version", kDocumentVersion, 2);
    xml += MltProperty("xml_retain", "1", 2);
    xml += "  <entry producer=\"producer0\" " + span + "/>\n";
    xml += " </playlist>\n";
    // The background lasts exactly as long as the song and is the main tractor's first track,
    // index 0.
    xml += " <producer id=\"black_track\" " + span + ">\n" +
           MltProperty("length", std::to_string(frames), 2) + MltProperty("eof", "continue", 2) +
           MltProperty("resource", "black", 2) + MltProperty("aspect_ratio", "1", 2) +
           MltProperty("mlt_service", "color", 2) +
           MltProperty("kdenlive:playlistid", "black_track", 2) +
           MltProperty("mlt_image_format", "rgba", 2) + MltProperty("set.test_audio", "0", 2) +
           " </producer>\n";
    xml += song("producer1");
    // The entry repeats the clip id as its own property, tying this use on the timeline to the
    // clip in the bin.
    xml += " <playlist id=\"playlist0\">\n" + MltProperty("kdenlive:audio_track", "1", 2) +
           "  <entry producer=\"producer1\" " + span + ">\n" +
           MltProperty("kdenlive:id", kSongClipId, 3) + "  </entry>\n </playlist>\n";
    // The second playlist stays empty but must exist, since tractor0 names it as a track.
    xml += " <playlist id=\"playlist1\">\n" + MltProperty("kdenlive:audio_track", "1", 2) +
           " </playlist>\n";
    xml +=
        " <tractor id=\"tractor0\" " + span + ">\n" + MltProperty("kdenlive:audio_track", "1", 2) +
        MltProperty("kdenlive:trackheight", "69", 2) +
        MltProperty("kdenlive:timeline_active", "1", 2) +
        MltProperty("kdenlive:collapsed", "0", 2) + MltProperty("kdenlive:track_name", "Song", 2) +
        "  <track hide=\"video\" producer=\"playlist0\"/>\n"
        "  <track hide=\"video\" producer=\"playlist1\"/>\n"
        " </tractor>\n";
    // Track order matters here: the mix transition's a_track 0 and b_track 1 are positions in this
    // list, the black track and the song's tractor. Putting another track before them would mix
    // the wrong pair.
    xml += " <tractor id=\"maintractor\" global_feed=\"1\" " + span + ">\n" +
           "  <track producer=\"black_track\"/>\n"
           "  <track producer=\"tractor0\"/>\n"
           "  <transition id=\"transition0\">\n" +
           MltProperty("a_track", "0", 3) + MltProperty("b_track", "1", 3) +
           MltProperty("mlt_service", "mix", 3) + MltProperty("always_active", "1", 3) +
           MltProperty("sum", "1", 3) + MltProperty("internal_added", "237", 3) +
           "  </transition>\n </tractor>\n</mlt>\n";
    return xml;
}
