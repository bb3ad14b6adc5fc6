// One song through the analyser, for any host. The caller hands in interleaved signed 16-bit
// PCM in blocks of any size and gets back the completion status and the saved data file:
//
//   AnalyserModule module(AnalyserModule::Find());  // once per process; shared by sessions
//   AnalysisSession session(module, {{44100, 2}, 4096, "song.json", std::nullopt});
//   for (each decoded block) if (!session.Push(block)) break;
//   SessionResult result = session.Finish();        // end of stream, analysis, save
//   if (result.ok) use(result.data, result.dataFileText); else report(result.error);
//
// The session creates one analyser object through the module's class factory (and so
// reaches the filter only through COM), names its files, and runs a filter graph in which a
// push source feeds the analyser's pin "Input". Push() cuts the PCM into packets of exactly
// `packetFrames` frames (only the last one shorter) covering frames [a, b) and stamped
// a*10^7/rate .. b*10^7/rate, whatever the block sizes, so that the analysis does not depend
// on how the caller's blocks fall. The analyser runs on the source's own thread: Push() waits
// only while a bounded queue is full. Cancel() (or destroying an unfinished session) drops
// the song: the analyser never sees its end and saves nothing.
//
// The session owns the publication of its files: each is judged (AtomicFileWrite) before the
// analyser is created, the analyser writes a private temporary file beside the target, and
// Finish() reads and checks what was written there and renames it into place, so that the
// result reported is exactly the file published, whatever other processes do meanwhile.
//
// A session without a data file (an empty `dataFile`) gives the same result and leaves no file.
//
// A session is used from one thread at a time; any number of sessions may run at once on
// different threads over one AnalyserModule.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

#include "AnalyserModule.h"
#include "StreamFormat.h"
#include "datastore/AtomicFileWrite.h"
#include "datastore/MusicAnalysisData.h"
#include "filter/IMediaAnalyser.h"

struct SessionSettings {
    StreamFormat format;
    int packetFrames = 4096;
    // Empty: no data file is kept. The analyser then writes into a private directory that
    // Finish() removes once it has read the file back (SessionResult has its text).
    std::filesystem::path dataFile;
    std::optional<std::filesystem::path> labelsFile;
    // Stereo PCM mixed to mono as it is cut, exactly as the analyser's pin mixes it, and
    // handed over as mono: the same analysis, with the mixing moved from the analysis
    // thread to the caller's.
    bool mixToMono = false;
    // The loudness curve's scale for this song (IMediaAnalyserLoudness); none: the analyser
    // asks its switch file, as it always has.
    std::optional<TavloLoudnessScale> loudness;
};

struct SessionResult {
    bool ok = false;
    bool cancelled = false;    // dropped by Cancel(): nothing was saved
    bool saveFailed = false;   // the analysis ran but its data file could not be written
    HRESULT status = S_OK;     // the completion status the graph reported
    std::string error;         // why it failed, one line
    double songSeconds = 0;    // the stop time of the last packet analysed
    MusicAnalysisData data;    // the data file, read back with the data store's reader
    std::string dataFileText;  // the data file, as written
    // The files Finish() put in place (unknown for one it did not), so that a caller whose
    // song fails later removes only a file that is still its own.
    FileIdentity dataFileIdentity;
    FileIdentity labelsFileIdentity;
};

// The analyser or its graph could not be set up; the message says why in one line.
class SessionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One of the session's files cannot be written (refused before any PCM goes in).
class SessionOutputError : public SessionError {
  public:
    SessionOutputError(const std::string& what, HRESULT result, std::string reason)
        : SessionError(what), m_result(result), m_reason(std::move(reason)) {}
    HRESULT result() const { return m_result; }
    // Why, without the file's name: "it is a pipe, not a regular file".
    const std::string& reason() const { return m_reason; }

  private:
    HRESULT m_result;
    std::string m_reason;
};

class AnalysisSession {
  public:
    // Judges the files, creates the analyser, names its files, connects and runs the graph;
    // throws SessionError.
    AnalysisSession(const AnalyserModule& module, const SessionSettings& settings);
    ~AnalysisSession();
    AnalysisSession(const AnalysisSession&) = delete;
    AnalysisSession& operator=(const AnalysisSession&) = delete;

    // Takes whole interleaved frames. False once the session cannot take more: cancelled, or
    // the graph stopped on an error (Finish() then says which). Frames beyond the longest
    // song (LongestSong.h) are dropped: Cut() then says so, and the caller may stop.
    bool Push(std::span<const int16_t> interleaved);
    // No more PCM: the last packet goes out and then the end of the stream.
    void EndOfStream();
    // After EndOfStream(): true once the analysis is over (saved or failed) within `ms`
    // milliseconds.
    bool WaitForCompletion(unsigned ms);
    // How far the analyser has got, in seconds of the stream.
    double SecondsAnalysed() const;
    // Frames taken by Push() so far.
    int64_t FramesPushed() const;
    // Frames were dropped: the song is longer than the longest analysed.
    bool Cut() const;

    // Ends the stream if the caller has not, waits for the analysis, stops the graph and
    // reads the data file back. Once only. `read`, when given, is called with the result as
    // soon as the data file is read back and checked (its data and songSeconds set), before
    // the file is synced and put in place: the caller may start work on the data meanwhile.
    SessionResult Finish(const std::function<void(const SessionResult&)>& read = {});
    // Drops the song: stops the graph without an end of stream.
    void Cancel();

  private:
    struct State;
    std::unique_ptr<State> m_state;
};
