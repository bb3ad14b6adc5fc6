// What a run does for the library options around each song: makes the folders of a kept
// tree, skips what is up to date, keeps the record beside each data file, writes the
// manifest line as the song finishes, and counts.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "AnalysisJob.h"
#include "CommandLine.h"
#include "InputList.h"
#include "Manifest.h"
#include "OutputChoices.h"
#include "OutputPaths.h"
#include "UpToDateRecord.h"

// The manifest cannot be written; the message says why.
class LibraryRunError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class LibraryRun {
  public:
    // Opens (and empties) the manifest, if one is asked for; throws LibraryRunError.
    // `choices` shape the songs' pictures, pages and marker files, which the records keep.
    LibraryRun(const LibraryOptions& options, ResultSettings settings, OutputChoices choices);

    // Whether the songs' PCM is to be hashed (only for a manifest: it costs decoding time).
    bool HashesPcm() const { return m_manifest != nullptr; }
    const ResultSettings& Settings() const { return m_settings; }

    // Before a song: its file's stamp, and what is already up to date when skipping: the
    // data file and every file asked for beside it, as this run would write them.
    struct Prepared {
        std::optional<FileStamp> stamp;
        std::optional<UpToDate> upToDate;
    };
    Prepared Prepare(const InputPlan& plan) const;

    // After a song (analysed, failed or skipped; not after a cancellation): the record and
    // the manifest line. Returns the warnings for the song (a record that could not be
    // kept); a manifest that cannot be written is an error of the run (see Failed()).
    std::vector<std::string> Finish(const InputPlan& plan, const Prepared& prepared,
                                    const JobResult& result, double seconds);

    // A folder the search could not read: a failed entry of its own (the folder as input).
    void FinishUnreadable(const UnreadableFolder& folder);

    // True once a manifest line could not be written; the reason went to standard error.
    bool Failed() const { return m_failed; }
    // "12 ok, 1 failed, 0 skipped in 3.4 s"
    std::string Summary(double seconds) const;

  private:
    ManifestEntry Entry(const InputPlan& plan, const Prepared& prepared, const JobResult& result,
                        double seconds) const;
    // Counts the entry and writes its manifest line.
    void Count(const ManifestEntry& entry);
    std::string KeepRecord(const InputPlan& plan, const Prepared& prepared,
                           const JobResult& result) const;

    LibraryOptions m_options;
    ResultSettings m_settings;
    OutputChoices m_choices;
    std::unique_ptr<ManifestWriter> m_manifest;
    mutable std::mutex m_mutex;
    ManifestCounts m_counts;
    std::atomic<bool> m_failed{false};
};

// Why the --manifest of the command line cannot be written: it is one of the run's inputs,
// its list, or a file the plans write (a data file, a label track, a picture, a record).
// Nothing without a manifest, or when it is none of them.
std::optional<std::string> WhyManifestClashesWithRun(const CommandLine& line,
                                                     const std::vector<InputPlan>& plans);

// The one-line summary of a song found up to date (standard output, like the summary of one
// analysed).
std::string SkippedText(const InputPlan& plan);
