// The Python type Analyser: a song pushed block by block, for audio that arrives in pieces.
#pragma once

#include <pybind11/pybind11.h>

namespace py = pybind11;

void AddStreamAnalyserType(py::module_& module);
