// The GStreamer element musicanalyser: passes PCM through untouched and analyses each song of
// the stream with the music analyser module (samples wider than 16 bits brought to 16 bits as
// the program's decoder brings them), writing its data file unless it has no location.
#pragma once

#include <gst/audio/gstaudiofilter.h>

G_BEGIN_DECLS

#define GST_TYPE_MUSIC_ANALYSER (gst_music_analyser_get_type())
G_DECLARE_FINAL_TYPE(GstMusicAnalyser, gst_music_analyser, GST, MUSIC_ANALYSER, GstAudioFilter)

GST_ELEMENT_REGISTER_DECLARE(musicanalyser);

G_END_DECLS
