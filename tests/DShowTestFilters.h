// Small filters for the graph tests: a renderer that records what reaches its pin, a
// source whose pin the test drives from its own thread, and a source with a streaming
// thread (CSource) that pushes a given number of samples.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dshow/DShow.h"

namespace dshowtest {

constexpr DWORD kRate = 44100;
constexpr LONG kFramesPerSample = 100;
constexpr LONG kBytesPerFrame = 4;

CMediaType StereoPcmType();
// Frames [a, b) of the stream as start and stop times.
REFERENCE_TIME FrameTime(LONGLONG frame);

struct ReceivedSample {
    REFERENCE_TIME start;
    REFERENCE_TIME stop;
    LONG length;
};

class TestRenderer;

class TestRendererPin : public CRenderedInputPin {
  public:
    TestRendererPin(TestRenderer* pFilter, CCritSec* pLock, HRESULT* phr);

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT SetMediaType(const CMediaType* pmt) override;
    STDMETHODIMP Receive(IMediaSample* pSample) override;

    // "Check" / "Set", each followed by "+lock" when the filter's lock was held.
    std::vector<std::string> Calls();
    std::vector<ReceivedSample> Samples();
    // Waits (bounded) until at least count samples arrived.
    bool WaitForSamples(size_t count, DWORD msTimeout);
    void RefuseTypes() { m_refuse = true; }
    // Ends the stream with the status the completion notice is to carry.
    HRESULT EndWithStatus(HRESULT status) {
        SetCompletionStatus(status);
        return EndOfStream();
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<std::string> m_calls;
    std::vector<ReceivedSample> m_samples;
    bool m_refuse = false;
};

class TestRenderer : public CBaseFilter {
  public:
    TestRenderer();
    ~TestRenderer() override;
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;
    TestRendererPin* Pin() { return m_pin; }
    CCritSec* Lock() { return &m_lock; }

  private:
    CCritSec m_lock;
    TestRendererPin* m_pin;
};

// An output pin that delivers only what the test hands it.
class ManualOutputPin : public CBaseOutputPin {
  public:
    ManualOutputPin(CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr);
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) override;
    // Delivers frames [first, first + kFramesPerSample) with their times.
    HRESULT DeliverFrames(LONGLONG first);
};

class ManualSource : public CBaseFilter {
  public:
    ManualSource();
    ~ManualSource() override;
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? m_pin : nullptr; }
    ManualOutputPin* Pin() { return m_pin; }

  private:
    CCritSec m_lock;
    ManualOutputPin* m_pin;
};

// Pushes count samples (forever when count is negative), failing with failure at sample
// failAt when failAt is not negative.
class CountingStream : public CSourceStream {
  public:
    CountingStream(HRESULT* phr, CSource* pSource, int count, int failAt, HRESULT failure);

  protected:
    HRESULT GetMediaType(CMediaType* pmt) override;
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) override;
    HRESULT FillBuffer(IMediaSample* pSample) override;
    HRESULT OnThreadStartPlay() override;

  private:
    int m_count;
    int m_failAt;
    HRESULT m_failure;
    int m_next = 0;
};

class CountingSource : public CSource {
  public:
    CountingSource(int count, int failAt = -1, HRESULT failure = S_OK);
    CBasePin* OutputPin() { return GetPin(0); }
};

// Creates a filter with one reference held by the returned pointer's owner.
template <class Filter, class... Args>
Filter* NewFilter(Args... args) {
    auto* filter = new Filter(args...);
    filter->NonDelegatingAddRef();
    return filter;
}

}  // namespace dshowtest
