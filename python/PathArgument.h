// A path handed in from Python (str, bytes or os.PathLike) as the bytes the file system sees,
// so that names that do not decode survive. One holding a NUL is refused as os refuses it:
// the system would see only the bytes before it.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "hostkit/PathNul.h"

inline std::string PathArgument(pybind11::handle path) {
    std::string bytes = pybind11::module_::import("os").attr("fsencode")(path).cast<std::string>();
    if (HoldsNul(bytes)) throw pybind11::value_error(kEmbeddedNul);
    return bytes;
}
