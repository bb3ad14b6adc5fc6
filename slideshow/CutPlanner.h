// Where a slideshow cuts: shot boundaries chosen from the song's cut hints and its beat grid,
// each shot between a shortest and a longest length, paced by the loudness curve.
//
//   CutPlanInput input{rate, totalFrames, hints, beats, loudness, minFrames, maxFrames};
//   std::vector<Shot> shots = PlanCuts(input);  // consecutive, covering [0, totalFrames)
//
// Every cut is on a video frame: the hints and beats are moved to the frame nearest them
// before anything is chosen, so the frame a cut is reported on is the frame the video cuts
// on. A frame scores the strength of the strongest hint on it, plus a smaller bonus when a
// beat of the grid falls on it (scaled by the beat's confidence), so that of two equal hints
// the one on the beat wins and a stretch without hints still cuts on the beat. Loud passages
// ask for short shots and quiet ones for long shots: the loudness at a shot's middle sets a
// target length between the bounds, and a shot pays for its distance from that target.
// The plan maximises the cuts' scores less those costs (dynamic programming over frames,
// O(totalFrames x (maxFrames - minFrames))).
//
// Every shot lasts minFrames to maxFrames frames. A show too short for two shots is one shot;
// a length no sum of allowed lengths reaches (only when maxFrames < 2 x minFrames) gets a
// shorter last shot.
#pragma once

#include <cstdint>
#include <vector>

#include "ShowPlan.h"

struct TimedValue {
    double time = 0;   // seconds from the song's start
    double value = 0;  // a hint's strength, a beat's confidence or a loudness, 0 to 1
};

struct CutPlanInput {
    FrameRate rate;
    int64_t totalFrames = 0;
    std::vector<TimedValue> hints;     // cut hints
    std::vector<TimedValue> beats;     // the beat grid, with each beat's confidence
    std::vector<TimedValue> loudness;  // the loudness curve, in time order
    int64_t minFrames = 1;
    int64_t maxFrames = 1;
};

std::vector<Shot> PlanCuts(const CutPlanInput& input);

// The loudness at `seconds`, read linearly between the curve's points (the first and last
// point hold beyond the ends); 0.5 for an empty curve.
double LoudnessAt(const std::vector<TimedValue>& curve, double seconds);
