/*
 * Runs one song through an AnalysisSession as it arrives. The constructor opens the session on a
 * data file in a fresh temporary directory, Push feeds it, and Finish waits for the result and
 * moves it into an AnalysisOutcome. Session errors and cancellation both leave as AnalysisFailure
 * of the Analysis kind. Finish works once, and Push is refused after it.
 */
#include "PushAnalysis.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "AnalysisFailure.h"
#include "AnalysisSession.h"
#include "ShortestSong.h"

namespace {

namespace fs = std::filesystem;

AnalysisFailure Failure(const std::string& message) {
    return AnalysisFailure(FailureKind::Analysis, message);
}

// A directory of its own under the system's temporary directory, removed with everything
// in it when it goes.
class WorkingDirectory {
  public:
    WorkingDirectory() {
        std::error_code error;
        fs::path base = fs::temp_directory_path(error);
        if (error) base = "/tmp";
        std::string pattern = (base / "musicanalyse-XXXXXX").string();
        // mkdtemp overwrites the X's in place, so it needs a writable buffer, and afterwards the
        // pattern is the real path.
        if (!mkdtemp(pattern.data()))
            throw Failure("cannot make a working directory in " + base.string() + ": " +
                          std::strerror(errno));
        m_path = pattern;
    }
    ~WorkingDirectory() {
        std::error_code ignored;
        // The error_code overload keeps a file that cannot be removed from throwing out of a
        // destructor.
        fs::remove_all(m_path, ignored);
    }
    // A copy would remove the directory while the other object still used it.
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

    const fs::path& Path() const { return m_path; }

  private:
    fs::path m_path;
};

}  // namespace

struct PushAnalysis::State {
    bool Cancelled() const { return cancel && cancel->load(); }

    StreamFormat format;
    const std::atomic<bool>* cancel = nullptr;
    WorkingDirectory workingDirectory;  // outlives the session, which writes into it
    // Optional because the session needs the directory's path, which exists only once State has
    // been built.
    std::optional<AnalysisSession> session;
    bool finished = false;
};

PushAnalysis::PushAnalysis(const AnalyserModule& module, StreamFormat format, int packetFrames,
                           const std::atomic<bool>* cancel)
    : m_state(std::make_unique<State>()) {
    m_state->format = format;
    m_state->cancel = cancel;
    try {
        m_state->session.emplace(
            module,
            SessionSettings{format, packetFrames,
                            m_state->workingDirectory.Path() / "analysis.mmdf.json", std::nullopt,
                            /*mixToMono=*/true});
    } catch (const SessionError& error) {
        throw Failure(error.what());
    }
}

// The session goes while its directory still exists.
PushAnalysis::~PushAnalysis() { m_state->session.reset(); }

void PushAnalysis::Push(std::span<const int16_t> interleaved) {
    State& s = *m_state;
    if (s.finished) throw Failure("the stream has ended");
    if (s.Cancelled()) throw Failure("interrupted");
    // Push only says that the session stopped; the reason comes from finishing it.
    if (!s.session->Push(interleaved)) {
        // The graph gave up on an error: its result says which.
        SessionResult result = s.session->Finish();
        throw Failure(result.error);
    }
}

int64_t PushAnalysis::FramesPushed() const { return m_state->session->FramesPushed(); }

AnalysisOutcome PushAnalysis::Finish() {
    State& s = *m_state;
    if (s.finished) throw Failure("the stream has ended");
    // Set before anything below can throw, so a second call is refused even when the first one
    // failed.
    s.finished = true;
    AnalysisSession& session = *s.session;
    const int64_t frames = session.FramesPushed();
    if (frames == 0) {
        session.Cancel();
        throw Failure(kNoAudioToAnalyse);
    }
    session.EndOfStream();
    // Waiting in short turns lets a cancel be noticed while the analysis is still running.
    while (!session.WaitForCompletion(100)) {
        if (s.Cancelled()) {
            session.Cancel();
            throw Failure("interrupted");
        }
    }
    SessionResult result = session.Finish();
    // Even a failed save is the analysis's failure here: the data file is the working one.
    if (!result.ok) throw Failure(result.error);
    AnalysisOutcome outcome;
    outcome.data = std::move(result.data);
    outcome.dataFileText = std::move(result.dataFileText);
    if (frames < ShortestSongFrames(s.format.rate)) {
        // Appended last: IssueWarnings takes the final entry for the short-song one when shortSong
        // is set.
        outcome.warnings.push_back(ShortSongWarning(frames, s.format.rate));
        outcome.shortSong = true;
    }
    return outcome;
}
