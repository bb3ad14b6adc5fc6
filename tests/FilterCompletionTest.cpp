// The analyser in a graph, fed by a source the test drives: the completion notice after the
// hand-off, the status it carries, and an end of stream that comes while the graph is paused.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "AnalyserObject.h"
#include "AssertLog.h"
#include "PcmPushSource.h"

namespace {

// A graph that also writes every completion notice into the hand-off record, noting whether
// the stream the store was given is still open at that moment.
class RecordingGraph : public CFilterGraph {
  public:
    // The graph shares the record with the fixture, so its notices land in the same sequence as
    // the entries made for the store's calls.
    explicit RecordingGraph(std::shared_ptr<HandOffRecord> record) : m_record(std::move(record)) {}

    // The entry is made before the base class handles the event, so a test that wakes from
    // WaitForCompletion already finds the notice in the record. Other event codes pass through
    // unrecorded.
    STDMETHODIMP Notify(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) override {
        if (EventCode == EC_COMPLETE) {
            // A null stream pointer counts as not open, so a notice that comes without a save is
            // recorded as the plain entry.
            const bool streamOpen =
                m_record->savedStream != nullptr && m_record->savedStream->is_open();
            m_record->Add(streamOpen ? "notice, stream open" : "notice");
        }
        return CFilterGraph::Notify(EventCode, EventParam1, EventParam2);
    }

  private:
    std::shared_ptr<HandOffRecord> m_record;
};

class CompletionTest : public ::testing::Test {
  protected:
    CompletionTest() {
        // The buffer size is in bytes: 4410 stereo frames of 16-bit samples take 4 bytes each,
        // 17640 in all, which is a tenth of a second at 44100 Hz.
        m_source = PcmPushSource::Create(PcmMediaType(2, 44100), 4 * 4410);
        void* pv = nullptr;
        // The query adds a reference, which the destructor gives back.
        m_analyser.fileSink()->QueryInterface(IID_IBaseFilter, &pv);
        m_analyserFilter = static_cast<IBaseFilter*>(pv);
        EXPECT_EQ(S_OK, m_graph.AddFilter(m_source, L"Source"));
        EXPECT_EQ(S_OK, m_graph.AddFilter(m_analyserFilter, L"Analyser"));
        EXPECT_EQ(S_OK, m_graph.ConnectDirect(m_source->OutputPin(), &m_analyser.pin(), nullptr));
    }
    // The graph is stopped before its filters are removed, and the fixture's own references go
    // last, so both filters outlive their removal.
    ~CompletionTest() override {
        m_graph.Stop();
        m_graph.RemoveFilter(m_source);
        m_graph.RemoveFilter(m_analyserFilter);
        m_analyserFilter->Release();
        m_source->Release();
    }

    // Pushes ten buffers of 4410 frames. Times are in units of 100 ns, so each buffer spans
    // 1000000 and the last one runs from 9000000 to 10000000.
    void StreamOneSecond() {
        std::vector<int16_t> frames;
        for (int i = 0; i < 4410; ++i) {
            // The two channels get different repeating ramps: the left stays within -2000 to 1999,
            // the right within -500 to 499. Frame 100 holds -700 and 400.
            frames.push_back(static_cast<int16_t>((i * 53) % 4000 - 2000));
            frames.push_back(static_cast<int16_t>((i * 29) % 1000 - 500));
        }
        for (REFERENCE_TIME k = 0; k < 10; ++k) {
            ASSERT_EQ(S_OK, m_source->Push(frames, k * 1000000, (k + 1) * 1000000));
        }
    }

    // Blocks without limit until the graph completes. The status starts as S_FALSE, so a wait that
    // fails to write it cannot pass for S_OK.
    HRESULT WaitForStatus() {
        HRESULT status = S_FALSE;
        LONG eventCode = 0;
        EXPECT_EQ(S_OK, m_graph.WaitForCompletion(INFINITE, &status, &eventCode));
        EXPECT_EQ(EC_COMPLETE, eventCode);
        return status;
    }

    // Matches whole entries, so a "notice, stream open" entry is not counted as a "notice".
    int Count(const std::string& event) {
        const auto events = m_record->Events();
        return static_cast<int>(std::count(events.begin(), events.end(), event));
    }

    tavlotest::AssertLog m_log;
    AnalyserObject m_analyser;
    // The order of these members matters: the record comes from the analyser and the graph takes
    // the record, so each must be declared after what it uses. Destruction runs the other way, and
    // the graph goes before the analyser.
    std::shared_ptr<HandOffRecord> m_record = m_analyser.RecordHandOffs();
    PcmPushSource* m_source = nullptr;
    IBaseFilter* m_analyserFilter = nullptr;
    RecordingGraph m_graph{m_record};
};

TEST_F(CompletionTest, NoticeFollowsTheSaveAndTheClosedStreamAndPrecedesTheStoresEnd) {
    const tavlotest::TempDir dir;
    m_analyser.fileSink()->SetFileName(L"/songs/song.mmdf", nullptr);
    // Gives the save a file to open, so that the plain "notice" entry below speaks of a stream
    // closed by then and not of one that never opened.
    m_record->openOnSave = (dir / "labels.txt").string();
    ASSERT_EQ(S_OK, m_graph.Run());
    StreamOneSecond();
    EXPECT_EQ(S_OK, m_source->PushEndOfStream());

    EXPECT_EQ(S_OK, WaitForStatus());
    // The whole record is compared, so an extra, missing or reordered call fails the test. A
    // notice sent too early would stand before "Save" or read "notice, stream open".
    EXPECT_EQ((std::vector<std::string>{"SetTempo", "SetCutHints", "SetFlashHints", "SetLoudness",
                                        "SetSampleRange", "SetPacketStatistics", "Save", "notice",
                                        "~store"}),
              m_record->Events());
}

struct StatusCase {
    const char* name;
    const wchar_t* fileName;  // null: none given
    HRESULT saveResult;
    // The entry name of the store call that is to throw; the out-of-memory row uses SetLoudness,
    // which comes before Save in the hand-off.
    const char* throwBadAllocAt;
    HRESULT expectedStatus;
};

// A failing save result is expected back unchanged as the completion status; only the last two
// rows expect a code that the save did not supply.
const StatusCase kStatuses[] = {
    {"Saved", L"/songs/a.mmdf", S_OK, "", S_OK},
    {"SaveFailed", L"/songs/a.mmdf", E_FAIL, "", E_FAIL},
    {"DiskFull", L"/songs/a.mmdf", HRESULT_FROM_WIN32(ERROR_DISK_FULL), "",
     HRESULT_FROM_WIN32(ERROR_DISK_FULL)},
    // Whatever the store says, without a name no data file can have been written.
    {"NoDataFileName", nullptr, S_OK, "", E_INVALIDARG},
    {"OutOfMemory", L"/songs/a.mmdf", S_OK, "SetLoudness", E_OUTOFMEMORY},
};

class CompletionStatusTest : public CompletionTest,
                             public ::testing::WithParamInterface<StatusCase> {};

TEST_P(CompletionStatusTest, NoticeCarriesWhetherTheDataFileWasWritten) {
    if (GetParam().fileName != nullptr) {
        m_analyser.fileSink()->SetFileName(GetParam().fileName, nullptr);
    }
    m_record->saveResult = GetParam().saveResult;
    m_record->throwBadAllocAt = GetParam().throwBadAllocAt;
    ASSERT_EQ(S_OK, m_graph.Run());
    StreamOneSecond();
    m_source->PushEndOfStream();

    EXPECT_EQ(GetParam().expectedStatus, WaitForStatus());
    EXPECT_EQ(1, Count("notice"));
    const auto messages = m_log.Messages();
    // A failure is recognised by the result code in its message. The comparison works both ways:
    // the failing rows need such a message and the saved row must have none.
    const bool failureLogged = std::any_of(
        messages.begin(), messages.end(),
        [](const std::string& message) { return message.find("hr = 0x") != std::string::npos; });
    EXPECT_EQ(FAILED(GetParam().expectedStatus), failureLogged);
}

INSTANTIATE_TEST_SUITE_P(Saves, CompletionStatusTest, ::testing::ValuesIn(kStatuses),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CompletionTest, EndWhilePausedHandsOffAtOnceAndNotifiesOnRun) {
    m_analyser.fileSink()->SetFileName(L"/songs/song.mmdf", nullptr);
    ASSERT_EQ(S_OK, m_graph.Pause());
    StreamOneSecond();
    EXPECT_EQ(S_OK, m_source->PushEndOfStream());

    // These counts are read before Run, so they show that the save does not wait for the graph to
    // run while the notice does.
    EXPECT_EQ(1, Count("Save"));
    EXPECT_EQ(0, Count("notice"));
    HRESULT status = S_FALSE;
    // With a timeout of zero the wait only polls, and E_ABORT means that no completion has
    // arrived.
    EXPECT_EQ(E_ABORT, m_graph.WaitForCompletion(0, &status));

    ASSERT_EQ(S_OK, m_graph.Run());
    EXPECT_EQ(S_OK, WaitForStatus());
    EXPECT_EQ(1, Count("notice"));
}

TEST_F(CompletionTest, FailureFoundWhilePausedIsCarriedByTheLaterNotice) {
    m_record->saveResult = E_ACCESSDENIED;
    m_analyser.fileSink()->SetFileName(L"/songs/song.mmdf", nullptr);
    ASSERT_EQ(S_OK, m_graph.Pause());
    // No samples are pushed first: an end of stream on its own is enough to start the save and
    // meet its failure.
    m_source->PushEndOfStream();
    ASSERT_EQ(S_OK, m_graph.Run());
    EXPECT_EQ(E_ACCESSDENIED, WaitForStatus());
}

TEST_F(CompletionTest, SecondEndOfStreamSendsNoSecondNotice) {
    m_analyser.fileSink()->SetFileName(L"/songs/song.mmdf", nullptr);
    ASSERT_EQ(S_OK, m_graph.Run());
    m_source->PushEndOfStream();
    EXPECT_EQ(S_OK, m_source->PushEndOfStream());
    EXPECT_EQ(S_OK, WaitForStatus());
    EXPECT_EQ(1, Count("notice"));
    // Together with the single notice this shows that the second end did not begin another
    // hand-off.
    EXPECT_EQ(1, m_record->storesCreated);
}

TEST_F(CompletionTest, SamplesAfterTheEndAreAcceptedAndIgnored) {
    m_analyser.fileSink()->SetFileName(L"/songs/song.mmdf", nullptr);
    ASSERT_EQ(S_OK, m_graph.Run());
    StreamOneSecond();
    m_source->PushEndOfStream();
    ASSERT_EQ(S_OK, WaitForStatus());

    // Also after the graph is stopped and run again.
    ASSERT_EQ(S_OK, m_graph.Stop());
    ASSERT_EQ(S_OK, m_graph.Run());
    // Four values are two stereo frames, about 453 units of 100 ns at 44100 Hz, which gives the
    // stop time.
    EXPECT_EQ(S_OK, m_source->Push({1, 2, 3, 4}, 20000000, 20000453));
    REFERENCE_TIME start = -1;
    REFERENCE_TIME stop = -1;
    EXPECT_EQ(S_OK, m_analyser.analyser()->GetLastSampleTimes(&start, &stop));
    // These are still the times of the tenth buffer from StreamOneSecond, so the late sample did
    // not replace them.
    EXPECT_EQ(9000000, start);
    EXPECT_EQ(10000000, stop);
    EXPECT_EQ(1, m_record->storesCreated);
}

}  // namespace
