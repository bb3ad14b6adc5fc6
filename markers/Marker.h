// One marker on an editor's timeline: where, what kind of hint it came from, how strong.
#pragma once

#include <string>

enum class MarkerKind { cut, flash, beat };

struct Marker {
    double time = 0;  // seconds from the song's start
    MarkerKind kind = MarkerKind::cut;
    float strength = 0;  // 0 to 1: the hint's value, or the beat's confidence
    std::string text;    // what editors show, e.g. "cut 0.83" (MarkerText)

    bool operator==(const Marker&) const = default;
};

// "cut", "flash" or "beat".
const char* MarkerKindName(MarkerKind kind);

// "RED" for cuts, "YELLOW" for flashes, "GREEN" for beats: the colour every format shows a
// kind in, by the names OTIO and CMX3600 locators use.
const char* MarkerColourName(MarkerKind kind);

// The same colour as "#rrggbb" ("#ff0000", "#ffff00", "#00ff00"), for Shotcut and Kdenlive.
const char* MarkerColourHex(MarkerKind kind);

// The kind of the name, false for a name that is none.
bool MarkerKindFromName(const std::string& name, MarkerKind& kind);

// The text every writer shows, since importers drop metadata: the kind and the strength with
// two decimals, "cut 0.83".
std::string MarkerText(MarkerKind kind, float strength);
