// The record kept beside a data file of what it was made from: the input's path, size and
// modification time, the program and options, and the hashes of the files written. A run
// with --skip-up-to-date decides from it alone, so skipping works whatever the shard count
// and whether or not a manifest was kept.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Manifest.h"

struct UpToDateRecord {
    std::string input;  // as given, normalised
    FileStamp stamp;
    ResultSettings settings;
    std::string dataSha256;
    std::optional<std::string> labelsSha256;  // when a label track was written
    std::optional<std::string> plotSha256;    // when a picture was drawn
    std::optional<std::string> pcmSha256;     // when the run hashed the PCM
    double tempo = 0;
    double durationSeconds = 0;
};

// ".NAME.source.json" beside the data file NAME (hidden, so that a directory search and a
// listing of the data files pass it by).
std::filesystem::path RecordPathFor(const std::filesystem::path& dataFile);

// The record as the one JSON line it is kept as.
std::string UpToDateRecordText(const UpToDateRecord& record);

// Written atomically (whole or not at all). An empty string on success, the reason otherwise.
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
    ResultSettings settings;
};

// The record, and the data file's text, when the files there were made from this very
// input with these settings: a record that matches the input's path, size, modification
// time and the settings, a data file whose hash is the recorded one, and the label track
// and the picture (when asked for) with their recorded hashes. The record's tempo is the
// data file's, and its duration must agree with the data file's closing cut hint (at the
// end of the song), so that what a skipped input reports comes from the data file.
struct UpToDate {
    UpToDateRecord record;
    std::string dataFileText;
};
std::optional<UpToDate> FindUpToDate(const PlannedResult& planned);
