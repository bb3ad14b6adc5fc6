// Colours and type sizes of the picture.
#pragma once

struct PlotColour {
    double r;
    double g;
    double b;
};

namespace plotstyle {
inline constexpr PlotColour kBackground{1.0, 1.0, 1.0};
inline constexpr PlotColour kLaneBackground{0.955, 0.96, 0.97};
inline constexpr PlotColour kGrid{0.84, 0.85, 0.87};
inline constexpr PlotColour kText{0.13, 0.14, 0.16};
inline constexpr PlotColour kMutedText{0.42, 0.44, 0.48};
inline constexpr PlotColour kPeak{0.62, 0.76, 0.90};
inline constexpr PlotColour kRms{0.16, 0.40, 0.69};
inline constexpr PlotColour kLoudness{0.87, 0.40, 0.07};
inline constexpr PlotColour kCutHint{0.80, 0.09, 0.16};
inline constexpr PlotColour kFlashHint{0.47, 0.22, 0.73};
inline constexpr PlotColour kBeat{0.13, 0.55, 0.27};

inline constexpr double kTitleSize = 17.0;
inline constexpr double kLabelSize = 13.0;
inline constexpr double kSmallSize = 11.0;
// Weak hints still get a visible mark; opacity rises with strength from this floor.
inline constexpr double kMinMarkHeight = 5.0;
inline constexpr double kMinMarkOpacity = 0.35;
// Beat lines stay faint behind the marks: from this opacity at no support to kMaxBeatOpacity.
inline constexpr double kMinBeatOpacity = 0.10;
inline constexpr double kMaxBeatOpacity = 0.45;
}  // namespace plotstyle
