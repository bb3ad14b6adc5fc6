// The show as an MLT XML project: what the program renders and what --project saves, one
// text for both, so that melt renders the saved project to the same video and Shotcut opens
// it as a timeline.
//
//   std::string xml = WriteProjectXml(show, project.parent_path());  // paths relative to it
//
// Layout (ids say what things are, properties in a fixed order, times in frames):
//   profile            the frame size and rate, square pixels
//   black, background  Shotcut's black background track under everything
//   shotN, shots       one producer per shot on the video track V1 (its sound hidden); a
//                      picture's fit and zoom are filters of its producer: "crop" (center)
//                      for cover, "affine" with a rectangle keyframed from the first frame to
//                      the last for the zoom and pan
//   veilAA, flashes    white colour producers, one per opacity (its alpha AA in hex), whose
//                      entries on the track V2 are the flashes, laid over V1 by the "affine"
//                      transition "flashveil"
//   song, soundtrack   the song on the audio track A1 (its picture hidden), from its start
//                      for the show's length
//   main               the tractor, shotcut = 1, the cuts and flashes as Shotcut markers
//                      (markers/' writer), Shotcut's audio "mix" from the background to A1
// In and out points are in MLT's clock notation (HH:MM:SS.mmm, read back as the same frame),
// lengths in frames. Paths are written relative to `relativeTo` when it is given, else
// absolute; every text is escaped for XML.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Pictures.h"
#include "ShowPlan.h"
#include "markers/Marker.h"

enum class Fit { Contain, Cover };

struct ShowDescription {
    FrameRate rate;
    int width = 1280;
    int height = 720;
    int64_t totalFrames = 0;
    std::filesystem::path song;
    std::vector<Picture> pictures;
    std::vector<Shot> shots;
    std::vector<Flash> flashes;
    Fit fit = Fit::Contain;
    int audioChannels = 2;
    std::vector<Marker> markers;  // the cuts and flashes, for the editor's timeline
};

std::string WriteProjectXml(const ShowDescription& show,
                            const std::optional<std::filesystem::path>& relativeTo);

// Whether a path can stand in an XML project: XML holds only UTF-8 text and no control
// characters but tab and line breaks (markers/' ValidText keeps it as it is). Empty when it
// can, else why not.
std::string WhyNotNameable(const std::filesystem::path& path);
