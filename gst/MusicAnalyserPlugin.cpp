// The plugin that holds the element musicanalyser.
#include <gst/gst.h>

#include "GstMusicAnalyser.h"

namespace {

// FALSE, when the element cannot be registered, makes the plugin fail to load.
gboolean PluginInit(GstPlugin* plugin) { return GST_ELEMENT_REGISTER(musicanalyser, plugin); }

}  // namespace

// GST_PLUGIN_DEFINE expands PACKAGE into the plugin's description, so it must be defined before
// the macro is used.
#define PACKAGE "musicanalyser"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, musicanalyser,
                  "Music analysis: tempo, cut and flash hints and loudness of songs", PluginInit,
                  TAVLO_VERSION, "Proprietary", "musicanalyser", TAVLO_ORIGIN)
