/*
 * Runs one song's samples through the analyser in a filter graph and publishes the files it
 * writes. The constructor prepares private output files, creates the analyser with their names,
 * then connects and runs the graph. Push() cuts samples into packets for a bounded queue that
 * feeds the source filter. Finish() ends the stream, waits for the analyser's completion event and
 * stops the graph, and only then are the files read back, checked and committed. All steps share
 * one State, whose flags decide which calls still have an effect.
 */
#include "AnalysisSession.h"

#include <algorithm>
#include <chrono>

#include "ComPtr.h"
#include "LongestSong.h"
#include "OutputCheck.h"
#include "PacketBufferPool.h"
#include "PacketCutter.h"
#include "PacketQueue.h"
#include "PcmSourceFilter.h"
#include "PrivateDirectory.h"
#include "datastore/MusicAnalysisDS.h"
#include "filter/IMediaAnalyser.h"
#include "platform/WideString.h"

namespace {

// Room for a little over a second of audio and for a few packets, whichever is more.
size_t QueueCapacity(const StreamFormat& format, int packetFrames) {
    // At 44100 Hz with packets of 1024 frames this is max(45124, 4096) = 45124 frames. The second
    // term wins once a packet is longer than a third of a second: at 8000 Hz with 4000 frames it
    // is max(12000, 16000).
    const size_t frames = std::max<size_t>(static_cast<size_t>(format.rate) + packetFrames,
                                           static_cast<size_t>(packetFrames) * 4);
    // The capacity is in samples, not frames: 45124 stereo frames make 90248.
    return frames * format.channels;
}

std::string RefusedName(const char* what, const std::filesystem::path& name, HRESULT hr) {
    // The analyser takes names of up to MAX_PATH characters.
    return std::string("the analyser refused the ") + what + " " + name.string() +
           (hr == HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE) ? ": longer than 260 characters"
                                                                 : ": " + DescribeHresult(hr));
}

// The private file the analyser writes for `target`; judged and created before the analysis.
std::unique_ptr<AtomicFileWrite> PrepareOutput(const std::filesystem::path& target) {
    const std::string named = "cannot write " + target.string() + ": ";
    // The reason is expected to start with the same words as `named`. They are cut off by length
    // for the exception's last argument, so the two wordings must change together.
    if (auto why = WhyAnalyserRefusesName(target))
        throw SessionOutputError(*why, HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE),
                                 why->substr(named.size()));
    auto file = std::make_unique<AtomicFileWrite>(target.string());
    FileStatus status = file->Begin();
    // The analyser is given this file by name, through TempPath(), so the descriptor is not kept
    // here while it writes.
    if (status.ok()) status = file->ReleaseDescriptor();
    if (!status.ok()) {
        const std::string reason = ReasonAboutFile(target, status.reason);
        throw SessionOutputError(named + status.reason, status.result, reason);
    }
    return file;
}

// A graph that also lets the pushing side go when the source's thread gives up on an error,
// so that a caller waiting for room in the queue is never left waiting for good.
class SessionGraph : public CFilterGraph {
  public:
    explicit SessionGraph(PacketQueue& queue) : m_queue(queue) {}
    STDMETHODIMP Notify(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) override {
        // The graph handles the event first. Cancelling the queue then makes a waiting Push()
        // return, as no one would take packets from it any more.
        HRESULT hr = CFilterGraph::Notify(EventCode, EventParam1, EventParam2);
        if (EventCode == EC_ERRORABORT) m_queue.Cancel();
        return hr;
    }

  private:
    PacketQueue& m_queue;
};

// The PCM the source hands the analyser.
StreamFormat DeliveredFormat(const SessionSettings& s) {
    // Only stereo is mixed down; any other channel count is delivered unchanged even when
    // mixToMono is set.
    return {s.format.rate, s.mixToMono && s.format.channels == 2 ? 1 : s.format.channels};
}

// Enough buffers for a full queue, the samples out and the packet being cut.
size_t PoolSize(const StreamFormat& delivered, int packetFrames) {
    // For 44100 Hz stereo and packets of 1024 frames: 90248 / 2048 = 44 full packets, and 4 more
    // make 48 buffers.
    return QueueCapacity(delivered, packetFrames) /
               (static_cast<size_t>(packetFrames) * delivered.channels) +
           4;
}

}  // namespace

// Everything a session holds. Members are initialised in the order they are declared, and the
// queue, the pool, the cutter and the graph each use earlier ones; they are destroyed in reverse.
// Reordering them can break either direction.
struct AnalysisSession::State {
    State(const SessionSettings& s)
        : settings(s),
          delivered(DeliveredFormat(s)),
          queue(QueueCapacity(delivered, s.packetFrames)),
          pool(std::make_shared<PacketBufferPool>(PoolSize(delivered, s.packetFrames))),
          cutter(
              s.format.channels, s.format.rate, s.packetFrames,
              [this](AudioPacket&& packet) {
                  // After the first refusal the remaining packets of the same call are dropped,
                  // and Push() reports it through `refused`.
                  if (!refused) refused = !queue.Push(std::move(packet));
              },
              s.mixToMono, pool),
          graph(queue) {}

    void PrepareOutputs();
    void CreateAnalyser(const AnalyserModule& module);
    bool Publish(SessionResult& result, const std::function<void(const SessionResult&)>& read);
    void BuildAndRun();
    bool AwaitAnalyser(DWORD ms);
    void Stop();

    const SessionSettings settings;
    const StreamFormat delivered;
    PacketQueue queue;
    std::shared_ptr<PacketBufferPool> pool;  // the packets' buffers, round and round
    PacketCutter cutter;
    // Counted in frames as the caller gives them, before any mixing to mono.
    int64_t framesPushed = 0;
    bool refused = false;  // the queue took no more packets
    bool cut = false;      // frames beyond the longest song were dropped
    bool ended = false;    // EndOfStream() came
    // The wait is over, by the analyser's event or by an abort; whether it went well is in
    // `status`.
    bool completed = false;
    bool stopped = false;
    HRESULT status = S_OK;
    // The event that ended the wait; it tells a failed save from an aborted stream.
    LONG event = 0;

    std::optional<PrivateDirectory> scratch;  // for a data file not kept; outlives dataOut
    std::filesystem::path dataFile;           // the target the analyser's file is for
    std::unique_ptr<AtomicFileWrite> dataOut;
    std::unique_ptr<AtomicFileWrite> labelsOut;
    ComPtr<IBaseFilter> analyser;
    ComPtr<IMediaAnalyser> mediaAnalyser;
    ComPtr<CPcmSourceFilter> source;
    SessionGraph graph;             // goes before the filters it holds
    IMediaEvent* events = nullptr;  // the graph's; no reference counted
};

// Has to run before CreateAnalyser(), which passes on the private names. Even when no data file is
// to be kept the analyser needs one to write, because Publish() reads the results from it.
void AnalysisSession::State::PrepareOutputs() {
    dataFile = settings.dataFile;
    if (dataFile.empty()) {
        try {
            scratch.emplace();
        } catch (const std::runtime_error& error) {
            throw SessionError(error.what());
        }
        dataFile = scratch->Path() / "analysis.mmdf.json";
    }
    dataOut = PrepareOutput(dataFile);
    if (settings.labelsFile) labelsOut = PrepareOutput(*settings.labelsFile);
}

void AnalysisSession::State::CreateAnalyser(const AnalyserModule& module) {
    HRESULT hr = module.CreateAnalyser(analyser);
    if (FAILED(hr)) throw SessionError("cannot create the analyser: " + DescribeHresult(hr));
    ComPtr<IFileSinkFilter> sink;
    hr = analyser.As(IID_IFileSinkFilter, sink);
    if (FAILED(hr)) throw SessionError("the analyser has no file sink: " + DescribeHresult(hr));
    hr = analyser.As(IID_IMediaAnalyser, mediaAnalyser);
    if (FAILED(hr))
        throw SessionError("the analyser has no IMediaAnalyser: " + DescribeHresult(hr));

    // The interface is asked for only when a scale is set, so an analyser without it still serves
    // the other sessions.
    if (settings.loudness) {
        ComPtr<IMediaAnalyserLoudness> loudness;
        hr = analyser.As(IID_IMediaAnalyserLoudness, loudness);
        if (SUCCEEDED(hr)) hr = loudness->SetLoudnessScale(*settings.loudness);
        if (FAILED(hr))
            throw SessionError("the analyser cannot take the loudness scale: " +
                               DescribeHresult(hr));
    }

    const std::wstring dataName = Utf8ToWide(dataOut->TempPath());
    hr = sink->SetFileName(dataName.c_str(), nullptr);
    // A success code other than S_OK counts as a refusal too. The message names the caller's
    // target, not the private file.
    if (hr != S_OK) throw SessionError(RefusedName("data file name", dataFile, hr));
    if (settings.labelsFile) {
        const std::wstring labelsName = Utf8ToWide(labelsOut->TempPath());
        hr = mediaAnalyser->SetSecondFileName(labelsName.c_str());
        if (hr != S_OK)
            throw SessionError(RefusedName("label file name", *settings.labelsFile, hr));
    }
}

void AnalysisSession::State::BuildAndRun() {
    HRESULT hr = S_OK;
    source = ComPtr<CPcmSourceFilter>::Adopt(
        CPcmSourceFilter::Create(queue, pool, delivered, settings.packetFrames, &hr));
    if (!source) throw SessionError("cannot create the source filter: " + DescribeHresult(hr));
    if (FAILED(hr = graph.AddFilter(source.get(), L"Source")) ||
        FAILED(hr = graph.AddFilter(analyser.get(), L"Music Analyser")))
        throw SessionError("cannot build the filter graph: " + DescribeHresult(hr));
    ComPtr<IPin> input;
    hr = analyser->FindPin(L"Input", input.put());
    if (FAILED(hr)) throw SessionError("the analyser has no pin \"Input\": " + DescribeHresult(hr));
    // Joins exactly these two pins, with no converter put between them, so the analyser has to
    // accept the delivered format itself.
    hr = graph.ConnectDirect(source->OutputPin(), input.get(), nullptr);
    if (FAILED(hr))
        throw SessionError("the analyser does not take the source's PCM: " + DescribeHresult(hr));
    // As a Windows application reads a renderer's status: the graph's own EC_COMPLETE says
    // S_OK whatever the analyser reported, so take the analyser's own event instead.
    hr = graph.QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events));
    // With the default handling off, a filter's own EC_COMPLETE reaches the queue of events with
    // the filter as its second parameter, which AwaitAnalyser() compares. It is set before Run()
    // so that no completion can come earlier.
    if (SUCCEEDED(hr)) hr = events->CancelDefaultHandling(EC_COMPLETE);
    if (FAILED(hr))
        throw SessionError("cannot read the filter graph's events: " + DescribeHresult(hr));
    hr = graph.Run();
    if (FAILED(hr)) throw SessionError("cannot run the filter graph: " + DescribeHresult(hr));
}

// Reads the graph's events until the analyser's EC_COMPLETE (param 1: the save's status) or
// an abort of the stream, for at most `ms` milliseconds (or INFINITE).
bool AnalysisSession::State::AwaitAnalyser(DWORD ms) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        LONG wait = static_cast<LONG>(INFINITE);
        // The time left is worked out anew for each event, so unrelated events do not prolong the
        // wait: with 500 ms and an event after 120, the next wait is 380. Past the deadline it is
        // 0, which only polls.
        if (ms != INFINITE) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            wait = static_cast<LONG>(std::max<int64_t>(0, left.count()));
        }
        LONG code = 0;
        LONG_PTR param1 = 0, param2 = 0;
        if (events->GetEvent(&code, &param1, &param2, wait) != S_OK) return false;
        // Releases what the event holds. Below, param2 is compared only as an address and not used
        // as an object.
        events->FreeEventParams(code, param1, param2);
        const bool analysers =
            code == EC_COMPLETE && reinterpret_cast<IBaseFilter*>(param2) == analyser.get();
        if (analysers || code == EC_ERRORABORT || code == EC_STREAM_ERROR_STOPPED ||
            code == EC_USERABORT) {
            event = code;
            // The analyser's own status is taken as it is, success included. An abort must not
            // look like success, so EC_ERRORABORT with S_OK becomes E_FAIL.
            status = code == EC_USERABORT ? E_ABORT
                     : analysers || FAILED(static_cast<HRESULT>(param1))
                         ? static_cast<HRESULT>(param1)
                         : E_FAIL;
            return true;
        }
    }
}

// Shared by Cancel(), Finish() and the destructor; only the first call does anything. The queue is
// cancelled first so that a source thread waiting on it does not hold up the graph's stop.
void AnalysisSession::State::Stop() {
    if (stopped) return;
    stopped = true;
    queue.Cancel();
    graph.Stop();
}

AnalysisSession::AnalysisSession(const AnalyserModule& module, const SessionSettings& settings)
    : m_state(std::make_unique<State>(settings)) {
    m_state->PrepareOutputs();
    m_state->CreateAnalyser(module);
    m_state->BuildAndRun();
}

AnalysisSession::~AnalysisSession() { m_state->Stop(); }

// Returns false once no more audio is taken. Reaching the longest song is no refusal: the surplus
// is dropped, `cut` is set and the result stays true. With room for 100 frames, 300 stereo samples
// (150 frames) are cut to the first 200.
bool AnalysisSession::Push(std::span<const int16_t> interleaved) {
    State& s = *m_state;
    if (s.stopped || s.ended || s.refused) return false;
    const int channels = s.settings.format.channels;
    const int64_t room = LongestSongFrames(s.settings.format.rate) - s.framesPushed;
    if (static_cast<int64_t>(interleaved.size()) / channels > room) {
        interleaved = interleaved.first(static_cast<size_t>(room) * channels);
        s.cut = true;
    }
    s.cutter.Push(interleaved);
    s.framesPushed += static_cast<int64_t>(interleaved.size()) / channels;
    return !s.refused;
}

void AnalysisSession::EndOfStream() {
    State& s = *m_state;
    if (s.stopped || s.ended) return;
    s.ended = true;
    // The cutter goes first, because what it still holds has to enter the queue before the queue
    // is marked as ended.
    if (!s.refused) s.cutter.Finish();
    s.queue.Finish();
}

// A timeout gives false and leaves the session as it was, so the call can be repeated. Once the
// wait has ended, later calls return true at once, also after an abort.
bool AnalysisSession::WaitForCompletion(unsigned ms) {
    State& s = *m_state;
    if (s.completed) return true;
    if (s.stopped) return false;
    s.completed = s.AwaitAnalyser(ms);
    return s.completed;
}

double AnalysisSession::SecondsAnalysed() const {
    REFERENCE_TIME start = 0, stop = 0;
    if (FAILED(m_state->mediaAnalyser->GetLastSampleTimes(&start, &stop))) return 0;
    // REFERENCE_TIME counts units of 100 ns, so a stop time of 25,000,000 is 2.5 seconds.
    return double(stop) / kMediaUnitsPerSecond;
}

int64_t AnalysisSession::FramesPushed() const { return m_state->framesPushed; }

bool AnalysisSession::Cut() const { return m_state->cut; }

SessionResult AnalysisSession::Finish(const std::function<void(const SessionResult&)>& read) {
    State& s = *m_state;
    SessionResult result;
    // Only a session stopped before completion counts as cancelled. If the analyser had already
    // completed when Cancel() came, the result is still published.
    if (s.stopped && !s.completed) {
        result.cancelled = true;
        result.error = "the analysis was cancelled";
        return result;
    }
    // The wait below has no time limit and the analyser completes only at the end of the stream,
    // so the end must be signalled first. It does nothing if the caller has done so.
    EndOfStream();
    if (!s.completed) s.completed = s.AwaitAnalyser(INFINITE);
    s.Stop();
    if (!s.completed) {
        result.error = "the analysis stopped before the end of the stream";
        return result;
    }
    result.status = s.status;
    result.songSeconds = SecondsAnalysed();
    if (FAILED(s.status)) {
        // A failure that came with EC_COMPLETE means the stream was analysed to its end and the
        // save failed; with any other event the stream itself broke off.
        result.saveFailed = s.event == EC_COMPLETE;
        result.error = result.saveFailed
                           ? "cannot save " + s.dataFile.string() + ": " + DescribeHresult(s.status)
                           : "the analysis stopped: " + DescribeHresult(s.status);
        return result;
    }
    result.ok = s.Publish(result, read);
    return result;
}

// Commits nothing until the data file has been read back and parsed, so a faulty one does not
// replace an existing target. The labels come second: if they fail, the result is false although
// the data file is already in place.
bool AnalysisSession::State::Publish(SessionResult& result,
                                     const std::function<void(const SessionResult&)>& read) {
    const std::string dataName = dataFile.string();
    std::string text;
    FileStatus status = dataOut->ReadTemp(text);
    std::string why = status.reason;
    if (status.ok() && !MusicAnalysisDS::LoadText(text, dataName, result.data, why)) {
        // Gives a parse failure the same form as a read failure, so one branch reports both.
        status = FileStatus::Failure(E_FAIL, why);
    }
    if (!status.ok()) {
        result.error = "the data file " + dataName + " was not written correctly: " + why;
        return false;
    }
    // The callback sees the parsed data before any commit, so if it throws, no target has been
    // changed. The file's text and the identities are not filled in yet.
    if (read) read(result);
    if (scratch) {
        dataOut.reset();  // the file goes with its directory
        scratch.reset();
    } else {
        if (status = dataOut->Commit(); !status.ok()) {
            result.error = "cannot write " + dataName + ": " + status.reason;
            return false;
        }
        result.dataFileIdentity = dataOut->Published();
    }
    result.dataFileText = std::move(text);
    if (labelsOut) {
        std::string labels;
        status = labelsOut->ReadTemp(labels);
        // The labels are read only to learn whether they can be; their content is not examined
        // before the commit.
        if (status.ok()) status = labelsOut->Commit();
        if (!status.ok()) {
            result.error = "cannot write " + settings.labelsFile->string() + ": " + status.reason;
            return false;
        }
        result.labelsFileIdentity = labelsOut->Published();
    }
    return true;
}

void AnalysisSession::Cancel() { m_state->Stop(); }
