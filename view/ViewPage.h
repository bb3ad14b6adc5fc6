// A song's page: one self-contained HTML file that draws the analysis over the waveform and
// plays the song, offline, from file:// as from a server.
//
//   ViewSong song;
//   song.fileName = "album/song.mp3";            // shown as given, escaped
//   song.durationSeconds = result.songSeconds;
//   song.data = result.data;                     // the data file's descriptors
//   song.peaks = pagePeaks.Bins();               // WaveformEnvelope(kPageBinCapacity), fed while
//   decoding song.audio = ChooseViewAudio(ViewAudioMode::kLink, "out/song.html", "album/song.mp3");
//   WriteFileAtomically("out/song.html", BuildViewPage(song));
//
// What the page holds: its style and scripts inline (wavesurfer.js as the build embedded it,
// then the page's own script), and one data block, a JSON object in
// <script type="application/json" id="song-data"> (ViewPageData). It makes no request but the
// audio it links: its Content-Security-Policy allows no fetch, no outside script or style and
// only the two scripts it carries (by their SHA-256), so that even a name that slipped through
// the escaping could run nothing. The audio plays from the page's own <audio> element, which
// wavesurfer.js only follows: it never fetches or decodes the song.
//
// What it shows: the summary (file name, duration, tempo, counts, how the audio came); the
// waveform from the peaks (maxima above the line, minima below); cut hints in the upper half
// and flash hints in the lower half, in two colours, each marker's opacity its strength; the
// beats as faint lines, darker the surer (a toggle); the loudness curve under the waveform; a list
// of every hint. Playback: play/pause, a cursor, a click on the waveform or a marker seeks; keys:
// space, left/right to the previous/next hint, +/- zoom, Home/End. Light and dark follow
// prefers-color-scheme; every control is a labelled button, checkbox or list.
//
// Every text from outside (the file name, a link) reaches the page escaped: HTML text where it
// is markup, and in the data block as JSON in which '<', '>', '&' and the line separators are
// written as \u escapes, so that nothing in it can end its element. Bytes that are not UTF-8
// show as U+FFFD.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "datastore/MusicAnalysisData.h"
#include "markers/Marker.h"
#include "markers/MarkerChoice.h"
#include "waveform/WaveformEnvelope.h"

// A page that cannot be made as asked (audio to embed that cannot be read, or is too big);
// the message says why in one line.
class ViewError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

enum class ViewAudioMode {
    kLink,   // a relative link from the page to the song, when there is a file to link
    kEmbed,  // the song's compressed bytes inside the page
    kNone,   // no sound: the page only shows
};

struct ViewAudio {
    enum class Kind { kNone, kLink, kEmbedded };
    Kind kind = Kind::kNone;
    std::string link;      // kLink: a relative URL, percent-encoded
    std::string mimeType;  // kEmbedded
    std::string bytes;     // kEmbedded: the compressed song as the page carries it
    std::string note;      // for the summary: how the audio came, or why there is none
};

// The most audio a page embeds; a larger song is linked instead (the message says so).
inline constexpr std::size_t kMostEmbeddedAudioBytes = 100u << 20;

// A song compressed for its page from the samples the host decoded (CompressedAudioEncoder).
struct CompressedSong {
    std::string bytes;
    std::string mimeType;
};

// The audio of the page `page` for the song at `song` (nullopt for a song that is no file:
// the demo, standard input). kLink gives a link relative to the page's folder when `song` is a
// regular file, no audio otherwise (noted). kEmbed reads the song's file when it is in a
// compressed format that browsers play (MP3, AAC/M4A, Ogg Vorbis or Opus, FLAC, WebM), and
// takes `compressed` for any other song (EmbedNeedsCompressing); it throws ViewError for a
// song that cannot be read, one above kMostEmbeddedAudioBytes, or one that needs compressing
// when `compressed` is null.
ViewAudio ChooseViewAudio(ViewAudioMode mode, const std::filesystem::path& page,
                          const std::optional<std::filesystem::path>& song,
                          const CompressedSong* compressed = nullptr);

// Whether ChooseViewAudio needs the song compressed: kEmbed of a song that is no regular file
// or not in a format browsers play as it is (a WAV file, say).
bool EmbedNeedsCompressing(ViewAudioMode mode, const std::optional<std::filesystem::path>& song);

// One peak pair of the page's waveform, in thousandths of full scale (-1000 to 1000).
struct ViewPeak {
    std::int16_t min = 0;
    std::int16_t max = 0;
    bool operator==(const ViewPeak&) const = default;
};
inline constexpr int kViewPeakScale = 1000;

// The most peak pairs a page carries per second of song: enough for the page's deepest zoom
// (8 pixels a pair, 400 pixels a second), and a page of a few hundred kB.
inline constexpr double kMostViewPeaksPerSecond = 50;

// The page's waveform from an envelope fed while decoding (capacity kPageBinCapacity): its
// bins, combined to at most kMostViewPeaksPerSecond pairs a second of `songSeconds`.
std::vector<ViewPeak> ViewPeaks(const WaveformEnvelope& envelope, double songSeconds);

struct ViewSong {
    std::string fileName;  // shown as given
    double durationSeconds = 0;
    MusicAnalysisData data;       // the tempo, the loudness curve and the counts of the summary
    std::vector<ViewPeak> peaks;  // evenly over the song, first to last (ViewPeaks)
    // What the page marks, in time order: cut and flash hints and the beat grid's beats, as
    // the editors' markers choose and thin them (ChooseViewMarkers).
    std::vector<Marker> markers;
    ViewAudio audio;
};

// The page's markers: each kind that `choice` asks for chosen and thinned on its own (its
// strength, gap, beat step, offset, silence gate and one marker per frame), so that a beat
// never displaces the hint it sits on. The data file's closing cut hint, which marks the song's
// end, is left out as in every marker format. `level` may be null (no silence gate); `grid`
// is the data's beat grid when it was fitted already (FitSongBeatGrid), else null.
std::vector<Marker> ChooseViewMarkers(const MusicAnalysisData& data, double songSeconds,
                                      const MarkerChoice& choice, const SongLevel* level,
                                      const BeatGrid* grid = nullptr);

// What the page marks by default: every cut and flash hint and every beat, gated where the
// song is near-silent (kDefaultSilenceGateDbfs).
MarkerChoice DefaultViewChoice();

// The page's choice from the editors' one: its thinning (strength, gap, beat step, silence
// gate, frames) and, when `kindsChosen`, its kinds (else every kind); never an offset, so that
// each marker stays on the hit it marks.
MarkerChoice ViewChoice(const MarkerChoice& editors, bool kindsChosen);

// The page's data block, exactly as the page carries it (a JSON object, safe inside a
// <script> element): "fileName", "duration", "tempo", "counts" {"cutHints", "flashHints",
// "loudnessPoints"} (the data file's), "cuts", "flashes" and "beats" {"times", "strengths"}
// (the markers), "loudness" {"times", "values"}, "audio" {"kind": "link" | "embedded" |
// "none", "note", and "src" for a link, "mime" and "bytes" for embedded audio}, and last
// "peaks" {"scale", "max", "min"} (integers, value = integer / scale). Times are in seconds; those
// of the data file written as the shortest decimal that reads back to its float.
std::string ViewPageData(const ViewSong& song);

// The whole page.
std::string BuildViewPage(const ViewSong& song);

// One row of the index of several songs' pages.
struct ViewIndexEntry {
    std::string fileName;  // shown as given
    std::string pageLink;  // relative URL from the index to the song's page (ViewLink)
    double durationSeconds = 0;
    float tempo = 0;
    std::size_t cutHints = 0;
    std::size_t flashHints = 0;
    std::size_t loudnessPoints = 0;
};

// The index page: a table of the songs (name, duration, tempo, counts), each linking to its
// page, sortable by any column; self-contained like the songs' pages.
std::string BuildViewIndex(const std::vector<ViewIndexEntry>& songs);

// A relative URL from a page at `page` to the file `target`: the path from the page's folder,
// each segment percent-encoded (RFC 3986 unreserved bytes kept), '/' between segments.
std::string ViewLink(const std::filesystem::path& page, const std::filesystem::path& target);
