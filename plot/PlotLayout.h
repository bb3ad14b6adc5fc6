// Where each part of the picture goes, and how song time maps to x.
#pragma once

// A horizontal band of the picture, in pixels from the top.
struct PlotLane {
    int top = 0;
    int height = 0;
    int Bottom() const { return top + height; }
};

struct PlotLayout {
    int width = 0;
    int height = 0;
    // The time span [0, spanSeconds] covers the pixel columns [plotLeft, plotLeft + plotWidth).
    int plotLeft = 0;
    int plotWidth = 0;
    double spanSeconds = 1.0;

    PlotLane title;
    PlotLane waveform;
    PlotLane loudness;
    PlotLane cutHints;
    PlotLane flashHints;
    PlotLane timeAxis;

    int PlotRight() const { return plotLeft + plotWidth; }
    // Continuous position of a time: plotLeft at 0, PlotRight() at spanSeconds.
    double TimeToX(double seconds) const;
    // The pixel column a mark at this time is drawn in; times at or beyond the end fall in the
    // last column, so a hint at the song's end stays visible.
    int TimeToColumn(double seconds) const;
    // True for finite times inside the span (with a little slack for rounding at the end).
    bool InSpan(double seconds) const;
};

// The layout for a picture of the given size. A duration that is zero, negative or not finite
// gets a span of one second, so nothing divides by zero.
PlotLayout ComputePlotLayout(int width, int height, double durationSeconds);
