/*
 * Runs one song through an AnalysisSession while a ViewPageFeed collects from the same samples
 * what a view page and the level need. Push may be called many times and Finish once; after Finish
 * has begun, both refuse further calls. Errors leave as AnalysisFailure, whether the session could
 * not be set up, stopped midway or ended badly. Cancelling is cooperative: the flag belongs to the
 * caller, must outlive this object and is looked at on entry to Push and between waits in Finish.
 */
#include "PushAnalysis.h"

#include <optional>

#include "AnalysisFailure.h"
#include "AnalysisSession.h"
#include "LongestSong.h"
#include "ShortestSong.h"
#include "view/ViewPageFeed.h"

namespace {

AnalysisFailure Failure(const std::string& message) {
    return AnalysisFailure(FailureKind::Analysis, message);
}

}  // namespace

struct PushAnalysis::State {
    bool Cancelled() const { return cancel && cancel->load(); }

    StreamFormat format;
    const std::atomic<bool>* cancel = nullptr;
    std::optional<AnalysisSession> session;
    std::optional<ViewPageFeed> view;  // what Result.save_view needs of the sound
    bool finished = false;
};

PushAnalysis::PushAnalysis(const AnalyserModule& module, StreamFormat format, int packetFrames,
                           const std::atomic<bool>* cancel,
                           std::optional<TavloLoudnessScale> loudness)
    : m_state(std::make_unique<State>()) {
    m_state->format = format;
    m_state->cancel = cancel;
    m_state->view.emplace(format.rate);
    try {
        m_state->session.emplace(
            module, SessionSettings{format, packetFrames, /*dataFile=*/{}, std::nullopt,
                                    /*mixToMono=*/true, loudness});
    } catch (const SessionError& error) {
        throw Failure(error.what());
    }
}

// Ends the session while the rest of the state still exists; by member order alone, the view would
// be destroyed before it.
PushAnalysis::~PushAnalysis() { m_state->session.reset(); }

void PushAnalysis::Push(std::span<const int16_t> interleaved) {
    State& s = *m_state;
    if (s.finished) throw Failure("the stream has ended");
    if (s.Cancelled()) throw Failure("interrupted");
    s.view->Feed(interleaved, s.format.channels);
    if (!s.session->Push(interleaved)) {
        // The graph gave up on an error: its result says which.
        SessionResult result = s.session->Finish();
        throw Failure(result.error);
    }
}

int64_t PushAnalysis::FramesPushed() const { return m_state->session->FramesPushed(); }

bool PushAnalysis::Cut() const { return m_state->session->Cut(); }

AnalysisOutcome PushAnalysis::Finish() {
    State& s = *m_state;
    if (s.finished) throw Failure("the stream has ended");
    // Set before anything below can throw, so a Finish that failed cannot be tried again on a
    // spent session.
    s.finished = true;
    AnalysisSession& session = *s.session;
    const int64_t frames = session.FramesPushed();
    // With no frames there is nothing to wait for, so the session is cancelled instead of being
    // sent the end of the stream.
    if (frames == 0) {
        session.Cancel();
        throw Failure(kNoAudioToAnalyse);
    }
    session.EndOfStream();
    // Waits in short slices, since one long wait would not notice the cancel flag.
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
    outcome.songSeconds = result.songSeconds;
    ViewSong view;
    // Reads outcome.data, because result.data has been moved from by now. Level() must also be
    // taken before the view is dropped below.
    s.view->Finish(outcome.data, outcome.songSeconds, DefaultViewChoice(), view);
    outcome.viewPeaks = std::move(view.peaks);
    outcome.viewMarkers = std::move(view.markers);
    outcome.level = std::make_shared<const SongLevel>(s.view->Level());
    s.view.reset();
    if (session.Cut()) outcome.warnings.push_back(LongSongWarning());
    // Compared in frames, so the limit follows the sample rate. The song keeps its full result;
    // only the warning and the flag are added.
    if (frames < ShortestSongFrames(s.format.rate)) {
        outcome.warnings.push_back(ShortSongWarning(frames, s.format.rate));
        outcome.shortSong = true;
    }
    return outcome;
}
