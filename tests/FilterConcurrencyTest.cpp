// The host's progress query against the streaming thread: IMediaAnalyser::GetLastSampleTimes
// is answered while samples stream and while the end of stream holds the receive lock, and
// never shows a pair of times that were not written together.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "AnalyserObject.h"
#include "PcmPushSource.h"

namespace {

// Every sample's times are a multiple of kStep apart and start on one, with both 32-bit
// halves changing from one sample to the next: any mix of two writes breaks the relation.
constexpr REFERENCE_TIME kStep = 0x100000001;

bool IsWholePair(REFERENCE_TIME start, REFERENCE_TIME stop) {
    if (start == 0 && stop == 0) return true;  // before the first sample
    return start % kStep == 0 && stop - start == kStep;
}

// Counts the answered queries and lets the end of stream wait until some have been answered
// while it runs.
struct PollCounter {
    void Answered() {
        std::lock_guard<std::mutex> lock(mutex);
        ++answered;
        changed.notify_all();
    }
    // True when `more` queries were answered after the call began.
    bool WaitForMore(long more) {
        std::unique_lock<std::mutex> lock(mutex);
        const long target = answered + more;
        // Generous: the query never waits for the receive lock, so it comes at once.
        return changed.wait_for(lock, std::chrono::seconds(60), [&] { return answered >= target; });
    }

    std::mutex mutex;
    std::condition_variable changed;
    long answered = 0;
};

// A store whose first call, made while the end of stream holds the receive lock, waits until
// the host's thread has had queries answered.
class WaitingDataStore : public MusicAnalysisDS {
  public:
    WaitingDataStore(PollCounter& polls, std::atomic<bool>& answeredDuringEnd)
        : MusicAnalysisDS(L""), m_polls(polls), m_answeredDuringEnd(answeredDuringEnd) {}
    HRESULT SetTempo(float) override {
        m_answeredDuringEnd = m_polls.WaitForMore(3);
        return S_OK;
    }
    HRESULT Save(std::ofstream&, const std::wstring&) override { return S_OK; }

  private:
    PollCounter& m_polls;
    std::atomic<bool>& m_answeredDuringEnd;
};

TEST(FilterConcurrencyTest, ProgressQueryIsAnsweredThroughoutAndNeverTorn) {
    AnalyserObject analyser;
    PollCounter polls;
    std::atomic<bool> answeredDuringEnd{false};
    analyser.pin().SetDataStoreFactory([&](const std::wstring&) -> MusicAnalysisDS* {
        return new WaitingDataStore(polls, answeredDuringEnd);
    });
    analyser.fileSink()->SetFileName(L"/songs/song.mmdf", nullptr);

    PcmPushSource* source = PcmPushSource::Create(PcmMediaType(2, 44100), 4 * 441);
    IBaseFilter* filter = nullptr;
    analyser.fileSink()->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter));
    {
        CFilterGraph graph;
        ASSERT_EQ(S_OK, graph.AddFilter(source, L"Source"));
        ASSERT_EQ(S_OK, graph.AddFilter(filter, L"Analyser"));
        ASSERT_EQ(S_OK, graph.ConnectDirect(source->OutputPin(), &analyser.pin(), nullptr));
        ASSERT_EQ(S_OK, graph.Run());

        std::atomic<bool> streamDone{false};
        std::thread streaming([&] {
            std::vector<int16_t> frames(2 * 441);
            for (REFERENCE_TIME k = 0; k < 2000; ++k) {
                for (size_t i = 0; i < frames.size(); ++i) {
                    frames[i] = static_cast<int16_t>(
                        ((k * 441 + REFERENCE_TIME(i)) * 7919) % 20000 - 10000);
                }
                source->Push(frames, k * kStep, (k + 1) * kStep);
            }
            source->PushEndOfStream();
            streamDone = true;
        });

        long torn = 0;
        long answered = 0;
        while (!streamDone) {
            REFERENCE_TIME start = -1;
            REFERENCE_TIME stop = -1;
            if (analyser.analyser()->GetLastSampleTimes(&start, &stop) == S_OK) {
                ++answered;
                if (!IsWholePair(start, stop)) ++torn;
                polls.Answered();
            }
        }
        streaming.join();

        HRESULT status = E_FAIL;
        EXPECT_EQ(S_OK, graph.WaitForCompletion(INFINITE, &status));
        EXPECT_EQ(S_OK, status);
        EXPECT_TRUE(answeredDuringEnd);
        EXPECT_GT(answered, 0);
        EXPECT_EQ(0, torn);

        REFERENCE_TIME start = 0;
        REFERENCE_TIME stop = 0;
        EXPECT_EQ(S_OK, analyser.analyser()->GetLastSampleTimes(&start, &stop));
        EXPECT_EQ(1999 * kStep, start);
        EXPECT_EQ(2000 * kStep, stop);
        graph.Stop();
        graph.RemoveFilter(source);
        graph.RemoveFilter(filter);
    }
    filter->Release();
    source->Release();
}

}  // namespace
