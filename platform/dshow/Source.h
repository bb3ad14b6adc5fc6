// A source filter whose output pins push samples from a thread of their own.
//
// A source derives its filter from CSource and each output pin from CSourceStream, and
// writes three things in the pin:
//   GetMediaType(int, CMediaType*)  the type(s) it offers (CheckMediaType accepts those);
//   DecideBufferSize(...)           how many buffers of which size (SetProperties);
//   FillBuffer(IMediaSample*)       fills one sample (data, SetActualDataLength, SetTime)
//                                   and answers S_OK to deliver it, S_FALSE at the end of
//                                   the stream, or a failure.
// Pausing the filter starts the pin's thread, which fills and delivers samples until the
// end of the stream (then it delivers EndOfStream) or until the filter stops. A failure
// of FillBuffer or of the downstream Receive is sent to the graph as EC_ERRORABORT with
// that HRESULT. The thread runs without the filter's lock; FillBuffer must not take it
// (stopping holds it while it waits for the thread).
#pragma once

#include <atomic>
#include <thread>
#include <vector>

#include "platform/dshow/BaseOutputPin.h"

class CSourceStream;

class CSource : public CBaseFilter {
  public:
    CSource(LPCTSTR pName, LPUNKNOWN lpunk, CLSID clsid, HRESULT* phr);
    CSource(LPCTSTR pName, LPUNKNOWN lpunk, CLSID clsid);
    // Deletes the pins that are still there.
    ~CSource() override;

    int GetPinCount() override;
    CBasePin* GetPin(int n) override;
    CCritSec* pStateLock() { return &m_cStateLock; }
    // Called by CSourceStream's constructor and destructor.
    HRESULT AddPin(CSourceStream* pStream);
    HRESULT RemovePin(CSourceStream* pStream);
    // The index of a pin, or -1.
    int FindPinNumber(IPin* iPin);

  protected:
    std::vector<CSourceStream*> m_paStreams;
    CCritSec m_cStateLock;
};

class CSourceStream : public CBaseOutputPin {
  public:
    CSourceStream(LPCTSTR pObjectName, HRESULT* phr, CSource* pms, LPCWSTR pName);
    ~CSourceStream() override;

  protected:
    virtual HRESULT FillBuffer(IMediaSample* pSample) = 0;
    // Hooks on the pin's thread: before the first sample, and when the thread ends.
    virtual HRESULT OnThreadCreate() { return S_OK; }
    virtual HRESULT OnThreadDestroy() { return S_OK; }
    virtual HRESULT OnThreadStartPlay() { return S_OK; }

    // Start the thread (after committing the allocator) / stop it and wait for it.
    HRESULT Active() override;
    HRESULT Inactive() override;

    // The loop of the thread: get a buffer, fill it, deliver it.
    virtual HRESULT DoBufferProcessingLoop();
    // Whether the filter is stopping; a long FillBuffer may check it and give up.
    bool StopRequested() const { return m_stopRequested; }

    // Accepts exactly the type of GetMediaType(0).
    HRESULT CheckMediaType(const CMediaType* pMediaType) override;
    // Position 0 is GetMediaType(CMediaType*); there is no other.
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
    virtual HRESULT GetMediaType(CMediaType* /*pMediaType*/) { return E_UNEXPECTED; }

    CSource* m_pFilter;

  private:
    void ThreadProc();

    std::thread m_thread;
    std::atomic<bool> m_stopRequested{false};
};
