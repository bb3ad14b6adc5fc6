// How the chosen flash markers look on the video: each a white veil over the picture for two
// frames, three for the strongest, its opacity rising with the marker's strength from the
// threshold it passed to full strength, in steps of 0.05.
//
//   MarkerChoice choice;                      // flashes only: the threshold, the rate limit
//   choice.minStrength = threshold, choice.minGapSeconds = 1 / perSecond;
//   std::vector<Flash> flashes = PlanFlashes(rate, totalFrames, ChooseMarkers(hints, choice),
//                                            threshold);
#pragma once

#include <cstdint>
#include <vector>

#include "ShowPlan.h"
#include "markers/Marker.h"

// In time order (as the markers are); a flash starting past the show is dropped, one running
// past its end or into the next flash is shortened.
std::vector<Flash> PlanFlashes(const FrameRate& rate, int64_t totalFrames,
                               const std::vector<Marker>& flashMarkers, double threshold);

// One marker's look: frames and opacity from its strength.
Flash FlashFor(const FrameRate& rate, double time, double strength, double threshold);
