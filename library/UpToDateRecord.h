// The record kept beside a data file of what it was made from: the input's path, size and
// modification time, the program and options, and the hashes of the files written (with the
// options that shaped the picture, the page and the marker files). A run with
// --skip-up-to-date decides from it alone, so skipping works whatever the shard count and
// whether or not a manifest was kept.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Manifest.h"

// A file a run writes besides the data file, the label track and the picture (a song's page,
// a marker file), and what shapes it besides the song and its data: the options, by name,
// as the run that writes it words them. Two are the same output when both are equal.
struct PlannedOutput {
    std::filesystem::path path;
    std::map<std::string, std::string> settings;

    bool operator==(const PlannedOutput&) const = default;
};

// Such a file as written, with its hash.
struct RecordedOutput {
    PlannedOutput planned;
    std::string sha256;

    bool operator==(const RecordedOutput&) const = default;
};

struct UpToDateRecord {
    std::string input;  // as given, normalised
    FileStamp stamp;
    ResultSettings settings;
    std::string dataSha256;
    std::optional<std::string> labelsSha256;  // when a label track was written
    std::optional<std::string> plotSha256;    // when a picture was drawn
    // With the picture: whether it shows the beat grid (none in records from before this
    // was kept: their picture is drawn again).
    std::optional<bool> plotBeats;
    // The pages and marker files written (none in records from before they were kept). A
    // record without any is written, member for member, as before they were.
    std::vector<RecordedOutput> outputs;
    std::optional<std::string> pcmSha256;  // when the run hashed the PCM
    double tempo = 0;
    double durationSeconds = 0;
};

// ".NAME.source.json" beside the data file NAME (hidden, so that a directory search and a
// listing of the data files pass it by).
std::filesystem::path RecordPathFor(const std::filesystem::path& dataFile);

// The record as the one JSON line it is kept as.
std::string UpToDateRecordText(const UpToDateRecord& record);

// Written atomically (whole or not at all). An empty string on success, the reason otherwise
// (also for a record larger than a record is read: kLargestRecord).
std::string WriteUpToDateRecord(const std::filesystem::path& dataFile,
                                const UpToDateRecord& record);

// Nothing when there is no record or it cannot be read as one (also when it is larger
// than any record: kLargestRecord).
std::optional<UpToDateRecord> ReadUpToDateRecord(const std::filesystem::path& dataFile);
// The record held in `text`, read as ReadUpToDateRecord reads it.
std::optional<UpToDateRecord> ParseUpToDateRecord(std::string_view text);

// What a run is about to make: the input and the files it would write.
struct PlannedResult {
    std::string input;
    std::filesystem::path dataFile;
    std::optional<std::filesystem::path> labelsFile;
    std::optional<std::filesystem::path> plotFile;
    bool plotBeats = false;  // the picture's beat grid, with plotFile
    std::vector<PlannedOutput> outputs;
    ResultSettings settings;
};

// The record, and the data file's text, when the files there were made from this very
// input with these settings: a record that matches the input's path, size, modification
// time and the settings, a data file whose hash is the recorded one, the label track and
// the picture (when asked for; the picture with the beat grid as asked) with their recorded
// hashes, and each planned output recorded with the same path and settings and there with
// its recorded hash (outputs recorded and not planned are not looked at). The record's
// tempo is the data file's, and its duration must agree with the data file's closing cut
// hint (at the end of the song), so that what a skipped input reports comes from the data
// file.
struct UpToDate {
    UpToDateRecord record;
    std::string dataFileText;
};
std::optional<UpToDate> FindUpToDate(const PlannedResult& planned);
