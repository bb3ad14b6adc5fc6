// Reading marker files back the way their readers do, for the writers' suites: the Shotcut
// markers and the Kdenlive guides out of MLT XML (libxml2, a strict parser), the cues FFmpeg
// reads from WebVTT, the chapters ffprobe shows, the records Python's csv module reads.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "markers/FrameRate.h"

namespace markertest {

// Every rate the writers accept, as editors name them.
inline constexpr const char* kEditorRates[] = {"23.976", "24", "25",    "29.97",
                                               "30",     "50", "59.94", "60"};

// The rate of one of those names (a test failure for any other).
FrameRate RateNamed(const char* text);

struct ReadMarker {
    std::string text;
    std::string start;  // as the file gives it (clock, milliseconds, frame)
    std::string end;
    std::string color;  // Shotcut's colour, Kdenlive's category
};

// The markers of the top-level element that carries shotcut = 1 (the main tractor of a
// project; melt's -consumer xml puts them on the producer it wraps the project in). Parses
// the XML strictly (no recovery); nullopt when it is not well-formed.
std::optional<std::vector<ReadMarker>> ShotcutMarkersIn(const std::string& xml);

// The value of main_bin's property `name`; nullopt for XML that does not parse or has none.
std::optional<std::string> MainBinProperty(const std::string& xml, const std::string& name);

// The guides' JSON list as Kdenlive reads it: text = comment, start = pos, color = type.
std::optional<std::vector<ReadMarker>> KdenliveGuidesIn(const std::string& xml);

// The guide categories' JSON list as Kdenlive reads it: text = comment, start = index,
// color = color; nullopt when there is none or an entry lacks one of those three.
std::optional<std::vector<ReadMarker>> KdenliveGuideCategoriesIn(const std::string& xml);

// The value of `xpath` (a string expression) in the document, nullopt when it does not parse.
std::optional<std::string> XPathText(const std::string& xml, const std::string& xpath);

// ffprobe -show_chapters on the file: text = title, start and end in milliseconds.
std::optional<std::vector<ReadMarker>> FfprobeChapters(const std::filesystem::path& file);

// ffmpeg's WebVTT reader turned to SubRip: text and "HH:MM:SS,mmm" start and end per cue.
std::optional<std::vector<ReadMarker>> FfmpegCues(const std::filesystem::path& vtt);

// Python's csv module: every record, the header first, each field in `text` joined by \x1f.
std::optional<std::vector<std::string>> CsvRecords(const std::filesystem::path& csv);

// melt's -consumer xml of the project: its XML, nullopt when melt fails.
std::optional<std::string> MeltXml(const std::filesystem::path& project,
                                   const std::filesystem::path& workDirectory);

}  // namespace markertest
