// One beat of a beat grid (BeatGrid.h), as the grid and the steps of its fit share it.
#pragma once

struct GridBeat {
    double time = 0;       // seconds from the song's start
    float confidence = 0;  // 0 to 1: how well a cut hint near it supports this beat
};
