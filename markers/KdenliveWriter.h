// Kdenlive project (.kdenlive, MLT XML) with the song on an audio track and the markers as
// project guides, as Kdenlive 22.12 (Debian 12's kdenlive 22.12.3) stores them.
//
// Fields written (names and version checked against Debian's kdenlive 22.12.3 package; melt
// 7.12 loads and renders the project; Kdenlive 23.08 and later upgrade the document, moving
// the guides to the sequence):
//   <mlt LC_NUMERIC="C" producer="main_bin">, the 1080p <profile> at the rate
//   producer0      the song in the project bin (kdenlive:id 2, kdenlive:clip_type 1 =
//                  audio, kdenlive:folderid -1), resource relative to the file
//   main_bin       the bin playlist, whose properties are the document's:
//                  kdenlive:docproperties.version 1.04 (the document version 22.12 writes),
//                  kdenlive:docproperties.kdenliveversion 22.12.3,
//                  kdenlive:docproperties.profile (MLT's profile name, atsc_1080p_25),
//                  kdenlive:docproperties.audioChannels 2,
//                  kdenlive:docproperties.guides: a JSON list of {"comment": "cut 0.83",
//                  "pos": FRAME at the project's rate, "type": CATEGORY}, categories 0 for
//                  cuts, 1 for flashes, 2 for beats,
//                  kdenlive:docproperties.guidesCategories: a JSON list of {"color":
//                  "#ff0000", "comment": "cut", "index": 0} naming those categories in the
//                  kinds' colours (without it Kdenlive shows them as its default
//                  "Category 1" to "Category 3" in purple, blue and green)
//   black_track    Kdenlive's black background
//   playlist0/1    the audio track's two playlists, the song on the first
//   tractor0       the audio track (kdenlive:audio_track 1, kdenlive:track_name "Song")
//   maintractor    global_feed, tracks black_track and tractor0, the audio mix transition
#pragma once

#include <string>

#include "markers/MarkerDocument.h"

// The guides' JSON list, "[{"comment":"cut 0.83","pos":26,"type":0}, ...]".
std::string KdenliveGuides(const MarkerDocument& document);

// The guide categories' JSON list, one per marker kind, named and coloured as the kind:
// "[{"color":"#ff0000","comment":"cut","index":0}, ...]".
std::string KdenliveGuideCategories();

std::string FormatKdenliveProject(const MarkerDocument& document);
