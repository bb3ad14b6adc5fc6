/*
 * Makes marker files from finished data files, one input after the other. For each, ExportOne
 * parses the data, plans and prepares the files, looks for the song, decodes it if there is one
 * and writes the markers. An ordinary failure is reported and the next input follows, while a
 * UsageError from the planning ends the run. The cancel flag is looked at between inputs and
 * between chunks of a song.
 */
#include "MarkersFromData.h"

#include <filesystem>
#include <optional>

#include "MarkerExport.h"
#include "MessageText.h"
#include "OutputPaths.h"
#include "PcmStream.h"
#include "SongStream.h"
#include "UpToDateRecord.h"
#include "datastore/DataFileFormat.h"
#include "datastore/ReadWholeFile.h"

namespace {

namespace fs = std::filesystem;

constexpr int kAllDone = 0;
constexpr int kSomeFailed = 1;
constexpr int kUsageError = 2;

constexpr const char* kDataFileSuffix = ".mmdf.json";

// "song.mp3" for "song.mp3.mmdf.json", the name less ".json" for another data file.
std::string SongBaseName(const fs::path& dataFile) {
    std::string name = dataFile.filename().string();
    // The longer suffix has to come first: ".json" also ends "song.mp3.mmdf.json" and would leave
    // "song.mp3.mmdf".
    for (const std::string suffix : {kDataFileSuffix, ".json"}) {
        // The strict comparison keeps a file called just ".json" from ending up with an empty
        // name.
        if (name.size() > suffix.size() && name.ends_with(suffix))
            return name.substr(0, name.size() - suffix.size());
    }
    return name;
}

// Either `path` is set or `why` says what is missing; SongOf fills one of the two.
struct FoundSong {
    std::string path;  // empty: none
    double recordedSeconds = 0;
    std::string why;  // why there is none, for the note
};

// --song wins over the record and is not compared with any stamp. Its length is left at 0 because
// decoding will supply it.
FoundSong SongOf(const std::string& dataFile, const MarkerRequest& request) {
    if (request.song) return {*request.song, 0, {}};
    const auto record = ReadUpToDateRecord(dataFile);
    if (!record) return {{}, 0, "it has no record of its song; give --song"};
    const auto stamp = StampOf(record->input);
    // A song that is gone has no stamp, and a changed one has a different stamp. The recorded
    // length is handed on in both cases, since it belongs to the song the data was made from.
    if (!stamp || !(*stamp == record->stamp))
        return {{},
                record->durationSeconds,
                "its song " + EscapeControlCharacters(record->input) +
                    " has changed or gone since; give --song"};
    return {record->input, record->durationSeconds, {}};
}

// Decodes the song for the gate's level and the song's length.
std::optional<SongLevel> MeasureSong(const std::string& path, const std::atomic<bool>& cancel,
                                     std::string& why) {
    // Opening and reading can throw, and here that becomes a reason, so a song that cannot be
    // decoded fails one input and not the whole run.
    try {
        const std::unique_ptr<PcmStream> stream = OpenSongStream(path, &cancel);
        const PcmFormat format = stream->Format();
        SongLevel level(format.rate);
        std::vector<int16_t> chunk;
        for (bool more = true; more && !cancel;) {
            chunk.clear();
            // The chunk is fed before `more` is tested again, so samples that arrive with the
            // final false still count.
            more = stream->Read(chunk);
            level.Feed(chunk, format.channels);
        }
        // A cancelled loop leaves a level for only part of the song, whose length would be too
        // short, so it is thrown away.
        if (cancel) {
            why = "cancelled";
            return std::nullopt;
        }
        return level;
    } catch (const std::exception& error) {
        why = error.what();
        return std::nullopt;
    }
}

// The markers of one data file; the reason it failed otherwise.
std::optional<std::string> ExportOne(const std::string& input, size_t inputCount,
                                     const MarkerRequest& request, const FromDataReport& report,
                                     const std::atomic<bool>& cancel) {
    std::string text;
    const FileStatus read = ReadWholeFile(input, text);
    if (!read.ok())
        return "cannot read the data file: " +
               (read.systemError != 0 ? DescribeErrno(read.systemError) : read.reason);
    MusicAnalysisData data;
    std::string why;
    if (!ParseDataFile(text, data, why)) return "not a data file: " + why;

    const fs::path dataFile(input);
    // PlanMarkerFiles may throw UsageError, which is deliberately not caught here:
    // ExportMarkersFromData turns it into its own exit code.
    MarkerExport markers(
        PlanMarkerFiles(request, inputCount, dataFile.parent_path(), SongBaseName(dataFile)),
        request.choice);
    const std::string display = EscapeControlCharacters(input);
    FoundSong song = SongOf(input, request);
    // Comes before the decoding, so that a target that cannot be written is found without the
    // wait. With no song, the reason for that is added, as a format may have needed one.
    if (auto failure = markers.Prepare(!song.path.empty())) {
        if (song.path.empty()) return *failure + " (" + song.why + ")";
        return *failure;
    }

    std::optional<SongLevel> level;
    MarkerSong marked{song.path, song.recordedSeconds};
    if (!song.path.empty()) {
        level = MeasureSong(song.path, cancel, why);
        if (!level)
            return "cannot decode the song " + EscapeControlCharacters(song.path) + ": " + why;
        // The decoded length replaces the recorded one, which is 0 when the song came from --song.
        marked.seconds = level->Seconds();
    } else {
        // Without a record the length is 0 and the last cut hint stands in for it; with no hints
        // either, it stays 0.
        if (marked.seconds <= 0 && !data.cutHints.time.empty())
            marked.seconds = data.cutHints.time.back();  // the closing hint: the song's end
        if (request.choice.silenceGateDbfs)
            report.note(display + ": no song, so no silence gate: " + song.why);
    }
    // A null level switches the gate off. Some files may be written before one fails, so those
    // this export created are removed again.
    if (auto failure = markers.Write(data, marked, level ? &*level : nullptr)) {
        markers.RemoveCreated();
        return failure;
    }
    report.note(display + ": " + std::to_string(markers.MarkerCount()) + " markers");
    return std::nullopt;
}

}  // namespace

int ExportMarkersFromData(const CommandLine& line, const FromDataReport& report,
                          const std::atomic<bool>& cancel) {
    bool anyFailed = false;
    for (const std::string& input : line.inputs) {
        if (cancel) return kSomeFailed;
        std::optional<std::string> failure;
        try {
            // The number of inputs goes along because a target naming a single file is refused
            // when there are several.
            failure = ExportOne(input, line.inputs.size(), line.markers, report, cancel);
        } catch (const UsageError& error) {
            report.error(error.what());
            // Ends the run at once; markers written for earlier inputs stay.
            return kUsageError;
        }
        if (failure) {
            report.error(EscapeControlCharacters(input) + ": " + *failure);
            anyFailed = true;
        }
    }
    return anyFailed ? kSomeFailed : kAllDone;
}
