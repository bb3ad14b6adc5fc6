// What the element's suites share: GStreamer set up to find the plugin of the build tree, the
// songs they analyse, and the data files musicanalyse writes for the same PCM.
#pragma once

#include <gst/gst.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace gsttest {

// gst_init with the build tree's plugin directory on the plugin path and a registry of the
// build's own; call before anything else of GStreamer.
void InitGStreamer();

// The environment assignments that let a child gst-launch-1.0 find the same plugin.
std::string PluginEnvironment();
// In a sanitizer build, what a child gst-launch-1.0 needs to load the plugin built with the
// sanitizer; empty otherwise.
std::string SanitizerEnvironment();

struct Pcm {
    std::vector<int16_t> samples;  // interleaved
    int rate = 44100;
    int channels = 2;
    int64_t Frames() const { return static_cast<int64_t>(samples.size()) / channels; }
};

// A generated song with beats, different for each seed.
Pcm Song(int rate, int channels, double seconds, uint32_t seed = 0x7A51u);

// The data file `musicanalyse -o` writes for `pcm` (given to it as a WAV file).
std::string CliDataFile(const Pcm& pcm, const std::filesystem::path& dir, const std::string& name);
// The data file `musicanalyse -o` writes for the audio file `input`.
std::string CliDataFileOf(const std::filesystem::path& input, const std::filesystem::path& dir);

}  // namespace gsttest
