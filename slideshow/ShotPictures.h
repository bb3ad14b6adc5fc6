// Which picture each shot shows: the pictures in turn, starting again from the first when
// there are fewer pictures than shots. A clip shows a stretch of itself as long as the shot;
// each use of a clip takes the stretch after the one its last use took, skipping the clip's
// first and last second when it is long enough to spare them, and starting again from the
// beginning when the rest is too short.
//
//   AssignPictures(shots, pictures, rate, {.zoom = true, .seed = 7});
#pragma once

#include <cstdint>
#include <vector>

#include "Pictures.h"
#include "ShowPlan.h"

struct ShotLook {
    bool zoom = false;  // a slow zoom and pan over each shot
    uint64_t seed = 0;  // picks each shot's zoom direction and pan
};

void AssignPictures(std::vector<Shot>& shots, const std::vector<Picture>& pictures,
                    const FrameRate& rate, const ShotLook& look);

// The frames of a clip of `seconds` at `rate` (at least one).
int64_t ClipFrames(double seconds, const FrameRate& rate);
