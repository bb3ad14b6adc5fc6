// What a slideshow is made of once it is planned: shots on the video frames, flashes over
// them, and where each shot's picture comes from. Everything is counted in video frames at
// the show's frame rate, so that a cut lands on a frame by construction.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "markers/FrameRate.h"

// A slow zoom and pan over one shot: the picture's rectangle at the shot's first and last
// frame, as fractions of the frame (x, y of the top left corner, then the scale).
struct ZoomPan {
    double startX = 0, startY = 0, startScale = 1;
    double endX = 0, endY = 0, endScale = 1;
};

struct Shot {
    int64_t firstFrame = 0;
    int64_t frames = 0;
    double cutStrength = 0;      // the strength of the cut that starts it (0 for the first)
    size_t picture = 0;          // index into the show's pictures
    int64_t clipFirstFrame = 0;  // for a clip: the first frame of the stretch it shows
    bool zoom = false;
    ZoomPan zoomPan;
};

struct Flash {
    int64_t firstFrame = 0;
    int64_t frames = 2;
    double strength = 0;  // the flash hint's strength
    double opacity = 0;   // of the white laid over the picture, 0 to 1
};

// Bounds of a shot's length, in seconds, as the show used them.
struct ShotBounds {
    double minSeconds = 0;
    double maxSeconds = 0;
};
