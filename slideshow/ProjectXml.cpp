/*
 * Builds the whole project as one string, from the top down: profile, background, shots, flashes,
 * song, then the tractor that stacks the playlists as tracks. Elements refer to each other by id,
 * and each producer is written before the playlist entry that names it, since MLT resolves ids as
 * it reads. Frame ranges are inclusive throughout, so a stretch of n frames from `in` ends at in +
 * n - 1. The flash playlist, its track and its transition appear together or not at all, which
 * also shifts the soundtrack's track number.
 */
#include "ProjectXml.h"

#include <framework/mlt_version.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <numeric>

#include "markers/MarkerTextEscape.h"
#include "markers/MltXml.h"
#include "markers/ShotcutWriter.h"

namespace fs = std::filesystem;

namespace {

// Six significant digits without trailing zeros: 1433.6 stays "1433.6" and 1280.0 becomes "1280".
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// ValidText comes first, so that the escaping works on text XML can hold.
std::string Escaped(const std::string& text) { return XmlEscape(ValidText(text)); }

std::string Indent(int depth) { return std::string(size_t(depth) * 2, ' '); }

// ` in="CLOCK" out="CLOCK"`: frames `in` to `out` in MLT's clock notation.
std::string Range(int64_t in, int64_t out, const FrameRate& rate) {
    return " in=\"" + MltClock(in, rate) + "\" out=\"" + MltClock(out, rate) + "\"";
}

// Works on the spelling of the paths alone, without resolving symbolic links. With base /a/show,
// /a/pics/1.jpg becomes "../pics/1.jpg". When no relative path can be formed the absolute one is
// used, and when even that fails, the path as it was given.
std::string PathText(const fs::path& path, const std::optional<fs::path>& relativeTo) {
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error).lexically_normal();
    if (error) return path.string();
    if (relativeTo) {
        const fs::path base = fs::absolute(*relativeTo, error).lexically_normal();
        if (!error) {
            const fs::path relative = absolute.lexically_relative(base);
            if (!relative.empty()) return relative.string();
        }
    }
    return absolute.string();
}

// "#AARRGGBB": white at the flash's opacity.
std::string VeilColour(double opacity) {
    char text[16];
    // Adding 0.5 rounds to the nearest step: opacity 0.5 gives 128, so "#80ffffff". The clamp
    // keeps the alpha at two hex digits, which the veil ids rely on.
    const int alpha = int(opacity * 255.0 + 0.5);
    std::snprintf(text, sizeof text, "#%02xffffff", alpha < 0 ? 0 : alpha > 255 ? 255 : alpha);
    return text;
}

// The affine filter's rectangle "x y w h opacity" at a scale and offset (fractions of the
// frame).
std::string Rectangle(const ShowDescription& show, double x, double y, double scale) {
    // At 1280x720 an offset of -0.12 both ways and a scale of 1.12 give "-153.6 -86.4 1433.6 806.4
    // 1": larger than the frame and shifted so that its right and bottom edges meet the frame's.
    return Number(x * show.width) + " " + Number(y * show.height) + " " +
           Number(scale * show.width) + " " + Number(scale * show.height) + " 1";
}

// Where a shot starts inside its own producer, not on the timeline. The zoom filter's range and
// the playlist entry both come from here; if they differed, the zoom would run out of step with
// its shot.
int64_t ShotIn(const ShowDescription& show, const Shot& shot) {
    return show.pictures[shot.picture].clip ? shot.clipFirstFrame : 0;
}

std::string ShotXml(const ShowDescription& show, size_t index,
                    const std::optional<fs::path>& relativeTo) {
    const Shot& shot = show.shots[index];
    const Picture& picture = show.pictures[shot.picture];
    const std::string id = "shot" + std::to_string(index + 1);
    const int64_t in = ShotIn(show, shot);
    const int64_t out = in + shot.frames - 1;
    const std::string range = Range(in, out, show.rate);
    // The producer itself has no in and out: the playlist's entry cuts it, and MLT would add
    // a producer's own in point to the entry's. Its filters run from the entry's in point.
    std::string xml = Indent(1) + "<producer id=\"" + id + "\">\n";
    // The length counts from the source's first frame, not from the in point: a clip shot of 50
    // frames from frame 25 ends at 74 and needs a length of 75.
    xml += MltProperty("length", std::to_string(out + 1), 4);
    xml += MltProperty("eof", "pause", 4);
    xml += MltProperty("resource", PathText(picture.path, relativeTo), 4);
    // A clip's own sound is hidden with its track; not decoding it saves the time.
    xml += picture.clip ? MltProperty("audio_index", "-1", 4) : MltProperty("ttl", "1", 4);
    xml += MltProperty("shotcut:caption", picture.path.filename().string(), 4);
    // Filters apply in the order written, so the crop fills the frame first and the zoom then
    // moves the cropped picture.
    if (show.fit == Fit::Cover) {
        xml += Indent(2) + "<filter id=\"" + id + "cover\">\n";
        xml += MltProperty("mlt_service", "crop", 6);
        xml += MltProperty("center", "1", 6);
        xml += Indent(2) + "</filter>\n";
    }
    if (shot.zoom) {
        const ZoomPan& zoom = shot.zoomPan;
        xml += Indent(2) + "<filter id=\"" + id + "zoom\"" + range + ">\n";
        xml += MltProperty("mlt_service", "affine", 6);
        // Alpha zero: whatever the picture leaves uncovered stays transparent, and the black track
        // shows through.
        xml += MltProperty("background", "color:#00000000", 6);
        xml += MltProperty("transition.fill", "1", 6);
        xml += MltProperty("transition.distort", "0", 6);
        xml += MltProperty("transition.threads", "0", 6);  // as many as the machine has
        // Keyframes count from the filter's own in point, so they run from 0 to frames - 1 even
        // for a clip shot that starts later in its file.
        xml += MltProperty("transition.rect",
                           "0=" + Rectangle(show, zoom.startX, zoom.startY, zoom.startScale) + ";" +
                               std::to_string(shot.frames - 1) + "=" +
                               Rectangle(show, zoom.endX, zoom.endY, zoom.endScale),
                           6);
        xml += Indent(2) + "</filter>\n";
    }
    xml += Indent(1) + "</producer>\n";
    return xml;
}

// A colour producer of `frames` frames without sound (the background, a flash's veil).
std::string ColourXml(const std::string& id, int64_t frames, const std::string& colour,
                      const FrameRate& rate) {
    // `frames` must be at least 1, or the out point would fall before the in point.
    std::string xml =
        Indent(1) + "<producer id=\"" + id + "\"" + Range(0, frames - 1, rate) + ">\n";
    xml += MltProperty("length", std::to_string(frames), 4);
    xml += MltProperty("eof", "pause", 4);
    xml += MltProperty("resource", colour, 4);
    xml += MltProperty("aspect_ratio", "1", 4);
    xml += MltProperty("mlt_service", "color", 4);
    xml += MltProperty("mlt_image_format", "rgba", 4);
    xml += MltProperty("set.test_audio", "0", 4);
    xml += Indent(1) + "</producer>\n";
    return xml;
}

// `in` and `out` are frames of the producer. The place on the timeline follows from the lengths of
// the entries and blanks before it.
std::string Entry(const std::string& producer, int64_t in, int64_t out, const FrameRate& rate) {
    return Indent(2) + "<entry producer=\"" + producer + "\"" + Range(in, out, rate) + "/>\n";
}

// Track numbers are positions in the tractor's list of tracks, from 0; `bTrack` is the one laid
// over or mixed into `aTrack`.
std::string Transition(const std::string& id, int aTrack, int bTrack, const std::string& service,
                       const std::vector<std::pair<std::string, std::string>>& properties) {
    std::string xml = Indent(2) + "<transition id=\"" + id + "\">\n";
    xml += MltProperty("a_track", std::to_string(aTrack), 6);
    xml += MltProperty("b_track", std::to_string(bTrack), 6);
    xml += MltProperty("mlt_service", service, 6);
    for (const auto& [name, value] : properties) xml += MltProperty(name, value, 6);
    xml += Indent(2) + "</transition>\n";
    return xml;
}

std::string ProfileXml(const ShowDescription& show) {
    // Reduces the size to its display aspect: 1280 and 720 share 80, giving 16:9. The pixels are
    // square, so no other factor enters.
    const int divisor = std::gcd(show.width, show.height);
    const std::string w = std::to_string(show.width), h = std::to_string(show.height);
    return Indent(1) + "<profile description=\"" + w + "x" + h + " " + show.rate.Name() +
           " fps\" width=\"" + w + "\" height=\"" + h +
           "\" progressive=\"1\" sample_aspect_num=\"1\" sample_aspect_den=\"1\" "
           "display_aspect_num=\"" +
           std::to_string(show.width / divisor) + "\" display_aspect_den=\"" +
           std::to_string(show.height / divisor) + "\" frame_rate_num=\"" +
           std::to_string(show.rate.num) + "\" frame_rate_den=\"" + std::to_string(show.rate.den) +
           "\" colorspace=\"709\"/>\n";
}

}  // namespace

std::string WhyNotNameable(const fs::path& path) {
    // ValidText changes whatever XML cannot hold, so a path that comes back different would name
    // another file in the project.
    if (ValidText(path.native()) == path.native()) return {};
    return "its name is not UTF-8 or holds a control character, which an MLT project cannot hold";
}

std::string WriteProjectXml(const ShowDescription& show,
                            const std::optional<fs::path>& relativeTo) {
    const FrameRate& rate = show.rate;
    const int64_t last = show.totalFrames - 1;
    const std::string title = Escaped(show.song.filename().string());
    const bool flashes = !show.flashes.empty();
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    xml += "<mlt LC_NUMERIC=\"C\" version=\"" LIBMLT_VERSION "\" title=\"" + title +
           "\" producer=\"main\">\n";
    xml += ProfileXml(show);

    xml += ColourXml("black", show.totalFrames, "0", rate);
    xml += Indent(1) + "<playlist id=\"background\">\n" + Entry("black", 0, last, rate) +
           Indent(1) + "</playlist>\n";

    for (size_t i = 0; i < show.shots.size(); ++i) xml += ShotXml(show, i, relativeTo);
    xml += Indent(1) + "<playlist id=\"shots\">\n";
    xml += MltProperty("shotcut:video", "1", 4) + MltProperty("shotcut:name", "V1", 4);
    // Entries follow each other without blanks, so a shot's place comes from the frame counts
    // before it and its firstFrame is not read. The shots must therefore be in order and leave no
    // gaps, or the cuts drift from the song.
    for (size_t i = 0; i < show.shots.size(); ++i) {
        const Shot& shot = show.shots[i];
        const int64_t in = ShotIn(show, shot);
        xml += Entry("shot" + std::to_string(i + 1), in, in + shot.frames - 1, rate);
    }
    xml += Indent(1) + "</playlist>\n";

    // One veil per opacity, shared by its flashes (a renderer keeps each producer's picture).
    std::map<std::string, std::string> veils;  // colour -> producer id
    // `at` throws for an unknown colour, so the loop that registers a veil for each flash has to
    // run before the entries are written.
    auto veilOf = [&](const Flash& flash) -> const std::string& {
        return veils.at(VeilColour(flash.opacity));
    };
    if (flashes) {
        int64_t longest = 1;
        // A shared veil must last as long as the longest flash cut from it: flashes of 3 and 5
        // frames need a producer of 5.
        for (const Flash& flash : show.flashes) longest = std::max(longest, flash.frames);
        for (const Flash& flash : show.flashes) {
            const std::string colour = VeilColour(flash.opacity);
            // Opacities that round to the same alpha share one veil, which also keeps the ids
            // unique.
            if (veils.count(colour)) continue;
            const std::string id = "veil" + colour.substr(1, 2);  // by its alpha
            veils[colour] = id;
            xml += ColourXml(id, longest, colour, rate);
        }
        xml += Indent(1) + "<playlist id=\"flashes\">\n";
        xml += MltProperty("shotcut:video", "1", 4) + MltProperty("shotcut:name", "V2", 4);
        // `at` is the first frame not yet filled. Flashes of 5 frames at 50 and 75 give a blank of
        // 50, an entry, a blank of 20 (75 - 55) and an entry. They must be sorted and must not
        // overlap, because an entry cannot be placed before `at`.
        int64_t at = 0;
        for (size_t i = 0; i < show.flashes.size(); ++i) {
            const Flash& flash = show.flashes[i];
            if (flash.firstFrame > at)
                xml += Indent(2) + "<blank length=\"" + std::to_string(flash.firstFrame - at) +
                       "\"/>\n";
            xml += Entry(veilOf(flash), 0, flash.frames - 1, rate);
            at = flash.firstFrame + flash.frames;
        }
        xml += Indent(1) + "</playlist>\n";
    }

    xml += Indent(1) + "<producer id=\"song\"" + Range(0, last, rate) + ">\n";
    xml += MltProperty("resource", PathText(show.song, relativeTo), 4);
    // Ignores any picture stream, such as cover art embedded in the song.
    xml += MltProperty("video_index", "-1", 4);
    xml += MltProperty("shotcut:caption", show.song.filename().string(), 4);
    xml += Indent(1) + "</producer>\n";
    xml += Indent(1) + "<playlist id=\"soundtrack\">\n";
    xml += MltProperty("shotcut:audio", "1", 4) + MltProperty("shotcut:name", "A1", 4);
    xml += Entry("song", 0, last, rate) + Indent(1) + "</playlist>\n";

    xml +=
        Indent(1) + "<tractor id=\"main\" title=\"" + title + "\"" + Range(0, last, rate) + ">\n";
    xml += MltProperty("shotcut", "1", 4);
    xml += MltProperty("shotcut:projectAudioChannels", std::to_string(show.audioChannels), 4);
    xml += ShotcutMarkersXml(ShotcutMarkers(show.markers, rate), 4);
    xml += Indent(2) + "<track producer=\"background\"/>\n";
    xml += Indent(2) + "<track producer=\"shots\" hide=\"audio\"/>\n";
    if (flashes) xml += Indent(2) + "<track producer=\"flashes\" hide=\"audio\"/>\n";
    xml += Indent(2) + "<track producer=\"soundtrack\" hide=\"video\"/>\n";
    // Background is 0 and shots 1; flashes take 2 when present and push the soundtrack to 3.
    // Adding or reordering tracks means changing these numbers and those of the transitions.
    const int soundtrack = flashes ? 3 : 2;
    xml += Transition("soundmix", 0, soundtrack, "mix", {{"always_active", "1"}, {"sum", "1"}});
    if (flashes) xml += Transition("flashveil", 1, 2, "affine", {{"fill", "1"}, {"distort", "1"}});
    xml += Indent(1) + "</tractor>\n";
    xml += "</mlt>\n";
    return xml;
}
