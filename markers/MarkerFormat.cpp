/*
 * Connects format names and file extensions to the writers. A name or a path's extension is looked
 * up to get a format, and FormatMarkers passes the document to that format's writer and returns
 * its text. Both lookups go through MarkerFormatName, so they accept the same spellings.
 */
#include "markers/MarkerFormat.h"

#include <algorithm>

#include "markers/CsvWriter.h"
#include "markers/EdlWriter.h"
#include "markers/FfmetadataWriter.h"
#include "markers/KdenliveWriter.h"
#include "markers/OtioWriter.h"
#include "markers/ShotcutWriter.h"
#include "markers/WebVttWriter.h"

namespace {

// The lookup by name walks this list, so a format left out of it cannot be found by name or by
// extension.
constexpr MarkerFormat kFormats[] = {
    MarkerFormat::otio,   MarkerFormat::edl, MarkerFormat::mlt, MarkerFormat::kdenlive,
    MarkerFormat::ffmeta, MarkerFormat::vtt, MarkerFormat::csv};

}  // namespace

const char* MarkerFormatName(MarkerFormat format) {
    // Indexed by the enum's value, so the order must follow MarkerFormat.
    constexpr const char* kNames[] = {"otio", "edl", "mlt", "kdenlive", "ffmeta", "vtt", "csv"};
    return kNames[static_cast<int>(format)];
}

const char* MarkerFormatNames() { return "otio, edl, mlt, kdenlive, ffmeta, vtt, csv"; }

std::optional<MarkerFormat> MarkerFormatFromName(const std::string& name) {
    for (const MarkerFormat format : kFormats) {
        if (name == MarkerFormatName(format)) return format;
    }
    return std::nullopt;
}

std::optional<MarkerFormat> MarkerFormatFromPath(const std::string& path) {
    const auto dot = path.find_last_of('.');
    const auto slash = path.find_last_of('/');
    // A dot before the last slash belongs to a folder: "takes.v2/markers" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::nullopt;
    std::string extension = path.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) {
        // Lowers ASCII letters only, whatever the locale, so "song.CSV" gives csv.
        // MarkerFormatFromName itself is case-sensitive.
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    });
    return MarkerFormatFromName(extension);
}

bool MarkerFormatNeedsSong(MarkerFormat format) {
    return format == MarkerFormat::otio || format == MarkerFormat::edl ||
           format == MarkerFormat::mlt || format == MarkerFormat::kdenlive;
}

std::string FormatMarkers(MarkerFormat format, const MarkerDocument& document) {
    switch (format) {
        case MarkerFormat::otio:
            return FormatOtio(document);
        case MarkerFormat::edl:
            return FormatEdl(document);
        case MarkerFormat::mlt:
            return FormatShotcutProject(document);
        case MarkerFormat::kdenlive:
            return FormatKdenliveProject(document);
        case MarkerFormat::ffmeta:
            return FormatFfmetadata(document);
        case MarkerFormat::vtt:
            return FormatWebVtt(document);
        case MarkerFormat::csv:
            return FormatCsv(document);
    }
    // Reached only by a value outside the cases above, which gives an empty string.
    return {};
}
