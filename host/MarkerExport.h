// Writes one song's --markers files: the markers chosen once from its data, each file in its
// format, each published whole or not at all.
//
//   MarkerExport markers(plan.markerFiles, request.choice);
//   if (auto why = markers.Prepare()) fail(*why);               // before any analysis
//   if (auto why = markers.Write(data, song, &level)) fail(*why);
//   markers.RemoveCreated();                                    // when the song failed
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "OutputPaths.h"
#include "datastore/FileIdentity.h"
#include "datastore/MusicAnalysisData.h"
#include "markers/MarkerChoice.h"

// The song the markers belong to: its file for the projects that reference it (empty for
// the demo song and standard input, which have none), and its length.
struct MarkerSong {
    std::string path;
    double seconds = 0;
};

class MarkerExport {
  public:
    MarkerExport(std::vector<MarkerFile> files, const MarkerChoice& choice);

    // Makes the files' directories. Why a file cannot be written (a directory, a device, a
    // read-only file), or why a format that references the song has no song to reference;
    // nothing when all can be.
    std::optional<std::string> Prepare(bool songHasFile);

    // The markers of `data` (the gate measured over `level`, off when null; the beats from
    // `grid` when it was fitted already, FitSongBeatGrid) into every file. The reason of the
    // first failure, nothing when all are written.
    std::optional<std::string> Write(const MusicAnalysisData& data, const MarkerSong& song,
                                     const SongLevel* level, const BeatGrid* grid = nullptr);

    // Takes away the files this export created, while they are still the ones it wrote.
    void RemoveCreated();

    size_t MarkerCount() const { return m_markerCount; }

  private:
    struct Target {
        MarkerFile file;
        bool wasMissing = false;
        FileIdentity published;
    };
    std::vector<Target> m_targets;
    MarkerChoice m_choice;
    size_t m_markerCount = 0;
};
