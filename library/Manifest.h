// The manifest of a run: one JSON line per input, written as the input finishes, that says
// what was read (size, modification time, a hash of its PCM), with which program and
// options, what was written (the data file and its hash) and how it went.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// no_sound: a video that a directory search found has no sound track (not a failure).
enum class ManifestStatus { ok, failed, skipped, no_sound };

const char* StatusName(ManifestStatus status);

// What, besides the audio, decides the data file's content.
struct ResultSettings {
    std::string programVersion;
    int formatVersion = 0;  // the data store's
    int packetFrames = 0;
    bool decibelLoudness = false;  // the loudness switch in the diagnostic directory

    bool operator==(const ResultSettings&) const = default;
};

// The size and modification time of an input file, as stat gives them.
struct FileStamp {
    uint64_t size = 0;
    int64_t mtimeNs = 0;

    bool operator==(const FileStamp&) const = default;
};

// Nothing when the file cannot be examined (or is standard input).
std::optional<FileStamp> StampOf(const std::string& path);

struct ManifestEntry {
    std::string input;
    std::optional<FileStamp> stamp;
    std::optional<std::string> pcmSha256;
    ResultSettings settings;
    std::string output;  // the data file; empty when none is left (null in the line)
    std::optional<std::string> outputSha256;
    ManifestStatus status = ManifestStatus::failed;
    std::string error;  // the error line when failed
    std::optional<double> tempo;
    std::optional<double> durationSeconds;
    double seconds = 0;  // taken for this input
};

// The entry as one JSON line, ending in a newline. Every key is always there (null where
// the value is not known), so that the lines are easy to process with tools. An input path
// that is not UTF-8 has its exact bytes in hex in "input_bytes" (null otherwise).
std::string ManifestLine(const ManifestEntry& entry);

// A file a run reads or writes, and what it is to the run ("the input a.wav").
struct RunFile {
    std::string path;
    std::string role;
};

// Why `manifest` cannot be the manifest of a run that reads and writes `files` (its
// inputs, its list, the files it plans to write): it is one of them, by its name or as
// another name of the same file. Nothing when it is none of them.
std::optional<std::string> WhyManifestClashes(const std::string& manifest,
                                              const std::vector<RunFile>& files);

// Whether another live run holds the file as its manifest (its lock), so that nothing
// replaces it under that run. (Not for a process that holds the lock itself: closing the
// descriptor this opens would release it.)
bool HeldByAnotherRun(const std::string& path);

// Appends lines to a manifest file; callable from several threads. Each line goes to the
// file in one write, and a write that fails half way is cut back off, so the file only ever
// holds whole lines, also when the process is killed.
class ManifestWriter {
  public:
    // Takes the file for this run: a regular file (emptied) or none (created, with its
    // folder). A link there is replaced, never followed; a pipe, a device or a directory
    // is refused without being opened. The run holds a lock (fcntl, which NFS honours) on
    // the file until the writer is destroyed, and a file locked by another live run is
    // refused before it is changed. Nothing, with the reason in `why`, when it cannot.
    static std::unique_ptr<ManifestWriter> Open(const std::string& path, std::string& why);
    ~ManifestWriter();
    ManifestWriter(const ManifestWriter&) = delete;
    ManifestWriter& operator=(const ManifestWriter&) = delete;

    // False, with the reason, when the line could not be written.
    bool Append(const ManifestEntry& entry, std::string& why);

  private:
    ManifestWriter(int fd, std::string path) : m_fd(fd), m_path(std::move(path)) {}

    std::mutex m_mutex;
    int m_fd;
    std::string m_path;
    uint64_t m_length = 0;
};

struct ManifestCounts {
    size_t ok = 0;
    size_t failed = 0;
    size_t skipped = 0;
    size_t withoutSound = 0;

    void Add(ManifestStatus status);
    // "12 ok, 1 failed, 0 skipped", and ", 2 without sound" when there are any
    std::string Text() const;
};
