// OpenTimelineIO (.otio): the markers on the timeline's stack, the song on an audio track.
//
// Fields written (the schema of OpenTimelineIO 0.15 and later, checked field by field in
// MarkerWritersTest; Kdenlive, DaVinci Resolve and OTIO's own tools import it):
//   Timeline.1   name (the song's file name), global_start_time null, metadata
//                {"musicanalyse": {"fps": "25"}}, tracks
//   Stack.1      name "tracks", children (one track), markers (one per chosen marker)
//   Marker.2     name "cut 0.83" (the kind and strength, since importers drop metadata),
//                color RED for cuts, YELLOW for flashes, GREEN for beats, comment "",
//                marked_range TimeRange.1 starting at the marker's frame (RationalTime.1 at
//                the frame rate, e.g. 30000/1001 written as 29.97002997...) with a zero
//                duration, metadata {"musicanalyse": {"kind", "strength", "seconds"}}
//   Track.1      name "Song", kind "Audio", one Clip.2
//   Clip.2       name (the song's file name), source_range 0 to the song's frames,
//                media_references {"DEFAULT_MEDIA": ExternalReference.1 with the song's
//                file:// URL, percent-encoded}, active_media_reference_key "DEFAULT_MEDIA"
#pragma once

#include <string>

#include "markers/MarkerDocument.h"

std::string FormatOtio(const MarkerDocument& document);

// "file:///a/b%20c.wav": an absolute path as a file URL, every byte outside RFC 3986's
// unreserved characters and "/" percent-encoded.
std::string FileUrl(const std::string& absolutePath);
