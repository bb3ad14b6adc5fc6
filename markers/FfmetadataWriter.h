// FFmpeg's metadata file (.ffmeta, FFMETADATA1): one chapter per marker, for
// `ffmpeg -i video -i markers.ffmeta -map_metadata 1 -map_chapters 1 ...`.
//
// Fields written (checked with ffmpeg 5.1, which muxes them into Matroska, and ffprobe
// -show_chapters, which shows each chapter at its millisecond):
//   ;FFMETADATA1         the header
//   title=               the song's file name
//   [CHAPTER]            per marker: TIMEBASE=1/1000 (always: without it FFmpeg reads the
//                        times as nanoseconds), START= the marker in milliseconds, END= the
//                        next marker's START (the song's end for the last), title= its text
// Values are one line (OneLineText) and escape "=", ";", "#" and "\" with a backslash, as the
// format requires; a value ending in a backslash gets a space after it, since FFmpeg 5.1 reads
// an escaped backslash before a line break as escaping the break.
#pragma once

#include <string>

#include "markers/MarkerDocument.h"

std::string FormatFfmetadata(const MarkerDocument& document);
