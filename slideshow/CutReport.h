// The plan a show was made from, as one JSON line (--print-cuts):
//   {"song": NAME, "rate": "25/1", "frames": N, "seconds": S, "tempo": BPM,
//    "beatSeconds": P, "minShotFrames": A, "maxShotFrames": B,
//    "shots": [{"frame": F, "frames": L, "time": T, "strength": S, "picture": PATH,
//               "clipFrame": C (clips only)}, ...],
//    "flashes": [{"frame": F, "frames": L, "time": T, "strength": S, "opacity": O}, ...]}
// A shot's "frame" is the frame it starts on (its cut; 0 for the first), "time" that frame's
// time in seconds. Names that are not UTF-8 come out with U+FFFD for each bad byte.
#pragma once

#include <string>

#include "ProjectXml.h"

struct CutReportFacts {
    double songSeconds = 0;
    double tempo = 0;
    double beatSeconds = 0;
    int64_t minShotFrames = 0;
    int64_t maxShotFrames = 0;
};

std::string CutReportLine(const ShowDescription& show, const CutReportFacts& facts);
