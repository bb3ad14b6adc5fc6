// Where the code that looks for the analyser module lives.
#pragma once

#include <filesystem>

// The directory of the program or shared object that holds this library (a GStreamer plugin,
// a Python extension module or the program itself), whoever loaded it.
std::filesystem::path HostkitDirectory();
