// What a marker file holds: the chosen markers, the frame rate they sit on, and the song the
// editors' projects reference.
#pragma once

#include <string>
#include <vector>

#include "markers/FrameRate.h"
#include "markers/Marker.h"

struct MarkerDocument {
    std::vector<Marker> markers;  // in time order, at most one per frame (ChooseMarkers)
    FrameRate fps;
    double songSeconds = 0;
    // The song as an absolute path, for references that must stand alone (OTIO's URL), and
    // relative to the marker file's folder, for the projects MLT resolves beside their file.
    std::string songPath;
    std::string songRelativePath;

    // The song's file name: the projects' and the lists' title.
    std::string Title() const;
    // Frames the song lasts at `fps`, at least 1.
    int64_t SongFrames() const;
};
