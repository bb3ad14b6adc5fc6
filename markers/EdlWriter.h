// CMX3600 edit decision list (.edl): one audio event for the song and a locator line per
// marker after it, the form OpenTimelineIO's CMX3600 adapter and Avid Media Composer read as
// markers.
//
// Lines written (checked field by field, timecode by timecode, in MarkerWritersTest):
//   TITLE: the song's file name (one line, at most 70 bytes)
//   FCM: DROP FRAME at 29.97 and 59.94, NON-DROP FRAME at the other rates
//   001  AX       AA    C        SRC-IN SRC-OUT REC-IN REC-OUT
//        event 1 from the auxiliary reel, audio 1 and 2, a cut; source and record both run
//        from 00:00:00:00 to the song's end, so a locator's time reads the same on both
//   * FROM CLIP NAME: the song's file name
//   * LOC: HH:MM:SS:FF COLOUR  cut 0.83
//        timecode of the marker's frame (";" before the frames in drop-frame), RED for
//        cuts, YELLOW for flashes, GREEN for beats, then the marker's text
// Line ends are CRLF, as the format's DOS-era readers expect.
#pragma once

#include <string>

#include "markers/MarkerDocument.h"

std::string FormatEdl(const MarkerDocument& document);
