// WebVTT (.vtt): one cue per marker, for players and browsers (a <track> of a <video>).
//
// Fields written (checked with ffmpeg 5.1's WebVTT reader):
//   WEBVTT               the header, then a blank line
//   per marker           "HH:MM:SS.mmm --> HH:MM:SS.mmm" from the marker to one video
//                        frame later (a cue of zero length never becomes active), then the
//                        marker's text on one line, "&", "<" and ">" as character references
//                        (so no text holds "-->"), then a blank line
#pragma once

#include <string>

#include "markers/MarkerDocument.h"

std::string FormatWebVtt(const MarkerDocument& document);
