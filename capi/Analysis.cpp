// The C entry point over the host library's AnalysisSession: each call catches everything and
// turns it into a status and a message kept in the handle.
#include "tavlo/analysis.h"

#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>

#include "AnalyserModule.h"
#include "AnalysisSession.h"
#include "ModuleLocation.h"
#include "decoding/SampleRateRule.h"

#ifndef TAVLO_MODULE_RELATIVE_DIR
#error "the build names where the installation puts the module relative to the library"
#endif
#ifndef TAVLO_ANALYSIS_VERSION
#error "the build gives the version"
#endif

namespace {

// Used when the caller passes 0. Any other size must lie within the two bounds below, both
// included.
constexpr int kDefaultPacketFrames = 4096;
constexpr int kFewestPacketFrames = 256;
constexpr int kMostPacketFrames = 1 << 20;

// A failure on its way out of a call.
struct Failure {
    tavlo_status status;
    std::string message;
};

// Loaded once for the process, on first use, and never unloaded (analyses may run on other
// threads while the process ends).
const AnalyserModule& SharedModule() {
    // A std::exception while loading is caught inside the lambda, so the once flag counts as done:
    // a failed load is not tried again, and later opens get the same stored message.
    static std::once_flag once;
    static const AnalyserModule* module = nullptr;
    static std::optional<std::string> failure;
    std::call_once(once, [] {
        try {
            module = new AnalyserModule(
                AnalyserModule::Find(HostkitDirectory(), {TAVLO_MODULE_RELATIVE_DIR}));
        } catch (const std::exception& error) {
            failure = error.what();
        }
    });
    // Once call_once has returned, a null module means the handler stored a message, so reading
    // the optional here is sound.
    if (!module) throw Failure{TAVLO_E_MODULE, *failure};
    return *module;
}

}  // namespace

struct tavlo_analysis {
    enum class State { Failed, Open, Finished };

    // Starts as Failed, so a handle whose open went wrong at any step refuses pushes and finishing
    // without further bookkeeping.
    State state = State::Failed;
    std::string failedBecause;  // why the state is Failed
    // Mutable because the calls that only read take a const handle yet still record their outcome
    // here through Call.
    mutable std::string message;
    int channels = 0;
    // Present whenever the state is Open. A successful finish releases it, so code running after
    // that must not reach for it.
    std::unique_ptr<AnalysisSession> session;
    // Backs the pointers handed out by the descriptors and JSON calls, so it must stay untouched
    // once the state is Finished.
    SessionResult result;
};

namespace {

// Runs `work`, which throws Failure (or anything) on failure; the status and the message.
template <class Work>
tavlo_status Call(const tavlo_analysis* analysis, Work&& work) {
    std::string message;
    tavlo_status status = TAVLO_OK;
    try {
        work();
    } catch (const Failure& failure) {
        status = failure.status;
        message = failure.message;
    } catch (const std::bad_alloc&) {
        // bad_alloc is itself a std::exception, so this handler has to stand before the general
        // one or the memory status would be lost.
        status = TAVLO_E_MEMORY;
        message = "out of memory";
    } catch (const std::exception& error) {
        status = TAVLO_E_ANALYSIS;
        message = error.what();
    } catch (...) {
        status = TAVLO_E_ANALYSIS;
        message = "an unknown failure";
    }
    // After a success the local message is still empty, and moving it in is what wipes the text of
    // an earlier failure.
    if (analysis) {
        try {
            analysis->message = std::move(message);
        } catch (...) {
            analysis->message.clear();
        }
    }
    return status;
}

// Ends the analysis for good and always leaves by throwing, so callers need no return after it.
// Throwing Failure directly instead reports an error but leaves the state as it was.
void Fail(tavlo_analysis* analysis, tavlo_status status, const std::string& why) {
    analysis->state = tavlo_analysis::State::Failed;
    analysis->failedBecause = why;
    // Push and finish can get here after Finish has already run on the session, and close cancels
    // it once more, so Cancel has to accept both.
    if (analysis->session) analysis->session->Cancel();
    throw Failure{status, why};
}

// Passing this check is what allows push and finish to dereference the session. A handle refused
// at open for a bad rate answers "the analysis has failed: it was not opened".
void RequireOpen(const tavlo_analysis* analysis) {
    using State = tavlo_analysis::State;
    if (analysis->state == State::Finished)
        throw Failure{TAVLO_E_STATE, "the analysis is finished"};
    if (analysis->state == State::Failed)
        throw Failure{TAVLO_E_STATE, "the analysis has failed: " + analysis->failedBecause};
}

void RequireFinished(const tavlo_analysis* analysis) {
    if (analysis->state != tavlo_analysis::State::Finished)
        throw Failure{TAVLO_E_STATE, "the analysis has not finished"};
}

// Copies no data: the pointers look into the given series, and the count comes from the times
// alone, so values must be equally long.
tavlo_series SeriesOf(const TimedSeries& series) {
    return {series.time.size(), series.time.data(), series.value.data()};
}

}  // namespace

extern "C" {

tavlo_status tavlo_analysis_open(tavlo_analysis** analysis, int rate, int channels,
                                 const char* data_file, int packet_frames) {
    if (!analysis) return TAVLO_E_ARGUMENT;
    *analysis = new (std::nothrow) tavlo_analysis;
    // The allocation happens outside Call, hence the non-throwing new: no exception may cross the
    // C boundary, and there is no handle yet to hold a message.
    if (!*analysis) return TAVLO_E_MEMORY;
    tavlo_analysis* a = *analysis;
    // Later calls quote this reason unless Fail replaces it with a more exact one.
    a->failedBecause = "it was not opened";
    return Call(a, [&] {
        // Must come before the range check, which would refuse 0 as smaller than 256.
        if (packet_frames == 0) packet_frames = kDefaultPacketFrames;
        if (rate < kLowestPassedRate || rate > kHighestPassedRate)
            throw Failure{TAVLO_E_ARGUMENT,
                          "the rate " + std::to_string(rate) + " Hz is outside the " +
                              std::to_string(kLowestPassedRate) + " to " +
                              std::to_string(kHighestPassedRate) + " Hz the analyser takes"};
        if (channels != 1 && channels != 2)
            throw Failure{TAVLO_E_ARGUMENT,
                          "channels must be 1 or 2, not " + std::to_string(channels)};
        if (packet_frames < kFewestPacketFrames || packet_frames > kMostPacketFrames)
            throw Failure{TAVLO_E_ARGUMENT, "packet_frames must be " +
                                                std::to_string(kFewestPacketFrames) + " to " +
                                                std::to_string(kMostPacketFrames) + ", not " +
                                                std::to_string(packet_frames)};
        SessionSettings settings;
        settings.format = {rate, channels};
        settings.packetFrames = packet_frames;
        if (data_file) settings.dataFile = data_file;
        // Mixed to mono as it is cut, on the caller's thread, as the other hosts do.
        settings.mixToMono = true;
        // These handlers go through Fail so that later calls can quote the real cause. The last
        // one takes what SharedModule throws and keeps its module status.
        try {
            a->session = std::make_unique<AnalysisSession>(SharedModule(), settings);
        } catch (const SessionOutputError& error) {
            Fail(a, TAVLO_E_OUTPUT, error.what());
        } catch (const SessionError& error) {
            Fail(a, TAVLO_E_ANALYSIS, error.what());
        } catch (const Failure& failure) {
            Fail(a, failure.status, failure.message);
        }
        a->channels = channels;
        // Set last, when nothing more can throw, so an Open handle has both its session and its
        // channel count.
        a->state = tavlo_analysis::State::Open;
    });
}

tavlo_status tavlo_analysis_push(tavlo_analysis* analysis, const int16_t* samples, size_t frames) {
    if (!analysis) return TAVLO_E_ARGUMENT;
    return Call(analysis, [&] {
        // A bad argument is reported without touching the state, so the caller can push again
        // correctly.
        if (!samples && frames > 0)
            throw Failure{TAVLO_E_ARGUMENT, "no samples for " + std::to_string(frames) + " frames"};
        RequireOpen(analysis);
        // Tested after the state, so even an empty push on a failed or finished handle is refused.
        if (frames == 0) return;
        // The span counts samples, not frames: 4096 stereo frames make 8192 samples.
        const std::span<const int16_t> block(samples, frames * analysis->channels);
        // A refused push carries no reason itself; finishing the session yields the error text
        // that Fail then records.
        if (!analysis->session->Push(block)) {
            const SessionResult result = analysis->session->Finish();
            Fail(analysis, TAVLO_E_ANALYSIS, result.error);
        }
    });
}

tavlo_status tavlo_analysis_finish(tavlo_analysis* analysis) {
    if (!analysis) return TAVLO_E_ARGUMENT;
    return Call(analysis, [&] {
        RequireOpen(analysis);
        // Checked before Finish so that an empty song never reaches the analysis. The handle is
        // Failed afterwards and takes no more frames.
        if (analysis->session->FramesPushed() == 0)
            Fail(analysis, TAVLO_E_NO_AUDIO, "no audio to analyse");
        SessionResult result = analysis->session->Finish();
        if (!result.ok)
            Fail(analysis, result.saveFailed ? TAVLO_E_OUTPUT : TAVLO_E_ANALYSIS, result.error);
        // The result is in place before the state changes, so a reader that passes RequireFinished
        // finds it complete.
        analysis->result = std::move(result);
        analysis->session.reset();
        analysis->state = tavlo_analysis::State::Finished;
    });
}

tavlo_status tavlo_analysis_descriptors(const tavlo_analysis* analysis,
                                        tavlo_descriptors* descriptors) {
    if (!analysis) return TAVLO_E_ARGUMENT;
    return Call(analysis, [&] {
        if (!descriptors) throw Failure{TAVLO_E_ARGUMENT, "no place for the descriptors"};
        RequireFinished(analysis);
        // A reference, not a copy: the series pointers must lead into the handle's own result to
        // outlive this call.
        const MusicAnalysisData& d = analysis->result.data;
        *descriptors = {
            d.tempo,     SeriesOf(d.cutHints), SeriesOf(d.flashHints), SeriesOf(d.loudness),
            d.sampleMin, d.sampleMax,          d.meanPacketMean,       d.meanPacketVar};
    });
}

tavlo_status tavlo_analysis_json(const tavlo_analysis* analysis, const char** text,
                                 size_t* length) {
    if (!analysis) return TAVLO_E_ARGUMENT;
    return Call(analysis, [&] {
        if (!text) throw Failure{TAVLO_E_ARGUMENT, "no place for the text"};
        RequireFinished(analysis);
        *text = analysis->result.dataFileText.c_str();
        if (length) *length = analysis->result.dataFileText.size();
    });
}

// Does not go through Call, which would clear the very message it is asked for.
const char* tavlo_analysis_message(const tavlo_analysis* analysis) {
    return analysis ? analysis->message.c_str() : "";
}

void tavlo_analysis_close(tavlo_analysis* analysis) {
    if (!analysis) return;
    // Only a song that was not finished successfully still has a session here. Exceptions are
    // swallowed because there is no status to return and the handle must be freed regardless.
    try {
        if (analysis->session) analysis->session->Cancel();
    } catch (...) {
    }
    delete analysis;
}

const char* tavlo_analysis_version(void) { return TAVLO_ANALYSIS_VERSION; }

}  // extern "C"
