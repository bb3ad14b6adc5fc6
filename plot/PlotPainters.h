// The parts of the picture, each drawn into its place of the layout.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

#include "plot/PlotData.h"
#include "plot/PlotLayout.h"
#include "plot/PlotStyle.h"
#include "plot/TimeAxis.h"

void DrawTitle(cairo_t* cr, const PlotLayout& layout, const PlotData& data);
void DrawLaneBackgrounds(cairo_t* cr, const PlotLayout& layout);
void DrawTimeGrid(cairo_t* cr, const PlotLayout& layout, const std::vector<TimeTick>& ticks);
void DrawTimeAxis(cairo_t* cr, const PlotLayout& layout, const std::vector<TimeTick>& ticks);
void DrawWaveform(cairo_t* cr, const PlotLayout& layout, const WaveformEnvelope& waveform);
void DrawLoudness(cairo_t* cr, const PlotLayout& layout, const std::vector<float>& times,
                  const std::vector<float>& values);
// A line per beat across the lanes, its opacity by the beat's confidence.
void DrawBeats(cairo_t* cr, const PlotLayout& layout, const std::vector<GridBeat>& beats);
// Marks in a lane: height and opacity grow with strength; one mark per pixel column, the
// strongest, where hints crowd.
void DrawHintLane(cairo_t* cr, const PlotLayout& layout, const PlotLane& lane,
                  const std::string& name, const std::vector<float>& times,
                  const std::vector<float>& values, const PlotColour& colour);

// The whole picture.
void DrawPlot(cairo_t* cr, const PlotLayout& layout, const PlotData& data);
