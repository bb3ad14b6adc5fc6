// The Python types of an analysis result: Series (times and values as float32 arrays) and
// Result (every descriptor, the data file's text, saving through the data store).
#pragma once

#include <pybind11/pybind11.h>

#include "AnalysisOutcome.h"

namespace py = pybind11;

void AddResultTypes(py::module_& module);

// A Result object for `outcome`. Needs the GIL.
py::object MakeResult(AnalysisOutcome&& outcome);
