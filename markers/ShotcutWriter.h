// Shotcut / MLT XML (.mlt): a project Shotcut opens, with the song on an audio track and the
// markers where Shotcut keeps them, and the markers alone for projects that others build
// (the slideshow writes its own tracks and adds these).
//
// Fields written (checked against melt 7.12, which loads and renders the project, and whose
// -consumer xml keeps every marker; the names are those of Shotcut 22.12's projects):
//   <mlt LC_NUMERIC="C" producer="main_bin" title=SONG>, the 1080p <profile> at the rate
//   main_bin       Shotcut's bin playlist (xml_retain 1)
//   black          a transparent colour producer for the background track (Shotcut's own)
//   song           avformat-novalidate producer of the song, resource relative to the file
//   playlist0      the audio track: shotcut:audio 1, shotcut:name "A1", the song's entry
//   tractor0       the main tractor: shotcut 1, shotcut:projectAudioChannels 2,
//                  shotcut:markers (below), tracks background and playlist0 (video hidden),
//                  Shotcut's audio mix transition between them
//   shotcut:markers   numbered <properties name="0">, "1", ... each with text ("cut 0.83"),
//                  start and end (equal, the marker's frame in clock notation HH:MM:SS.mmm)
//                  and color (#ff0000 cuts, #ffff00 flashes, #00ff00 beats)
#pragma once

#include <string>
#include <vector>

#include "markers/MarkerDocument.h"

// One marker as Shotcut stores it: every field already in Shotcut's notation.
struct ShotcutMarker {
    std::string text;
    std::string start;  // "00:00:01.040": the marker's frame at the project's rate
    std::string end;    // the same: a marker, not a range
    std::string color;  // "#rrggbb"
};

std::vector<ShotcutMarker> ShotcutMarkers(const std::vector<Marker>& markers, const FrameRate& fps);

// `<properties name="shotcut:markers">` with one numbered <properties> per marker, each line
// indented by `indent` spaces or more: to be placed in the main tractor, before its tracks.
std::string ShotcutMarkersXml(const std::vector<ShotcutMarker>& markers, int indent);

std::string FormatShotcutProject(const MarkerDocument& document);
