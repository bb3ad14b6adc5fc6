// Result.markers and Result.save_markers: the program's marker choosing and writers for a
// result in Python.
#pragma once

#include <pybind11/pybind11.h>

#include "AnalysisOutcome.h"
#include "markers/MarkerChoice.h"

namespace py = pybind11;

// The choosing options as Python gives them (keyword arguments); raises ValueError or
// TypeError for one that is none.
MarkerChoice ReadMarkerChoice(const py::object& kinds, double minStrength, double minGap,
                              int everyNthBeat, double offset, const py::object& silenceGate,
                              const py::object& fps);

// [(time, kind, strength), ...] in time order.
py::list MarkerList(const AnalysisOutcome& outcome, const MarkerChoice& choice);

// Writes the markers to `path` (bytes as the file system sees them) in `format` (a name,
// or None: the path's extension), the projects referencing `song` (None: the analysed
// file). Raises ValueError for an unknown format or a project without a song, SaveError
// when the file cannot be written (a file that was there is then kept).
void SaveMarkers(const AnalysisOutcome& outcome, const MarkerChoice& choice,
                 const std::string& path, const py::object& format,
                 const std::optional<std::string>& song);

// The keyword arguments' documentation, shared by both methods.
extern const char* const kMarkerOptionsDoc;
