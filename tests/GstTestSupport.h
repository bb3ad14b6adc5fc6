// What the element's suites share: GStreamer set up to find the plugin of the build tree, the
// songs they analyse, and the data files musicanalyse writes for the same PCM.
#pragma once

#include <gst/gst.h>

#include <string>

#include "ProgramReference.h"

namespace gsttest {

// gst_init with the build tree's plugin directory on the plugin path and a registry of the
// build's own; call before anything else of GStreamer.
void InitGStreamer();

// The environment assignments that let a child gst-launch-1.0 find the same plugin.
std::string PluginEnvironment();
// In a sanitizer build, what a child gst-launch-1.0 needs to load the plugin built with the
// sanitizer; empty otherwise.
std::string SanitizerEnvironment();

// The songs and the program's data files the element's results are compared with.
using hosttest::CliDataFile;
using hosttest::CliDataFileOf;
using hosttest::Pcm;
using hosttest::Song;

}  // namespace gsttest
