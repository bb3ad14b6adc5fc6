// The input pin of a filter that renders its stream (passes nothing on): at end of stream
// it sends the graph EC_COMPLETE, at once when the filter is running, or when the filter
// next runs when the end came while it was paused. One notice per run of the stream.
#pragma once

#include <mutex>

#include "platform/dshow/BaseInputPin.h"

class CRenderedInputPin : public CBaseInputPin {
  public:
    CRenderedInputPin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
                      LPCWSTR pName);

    // CheckStreaming's failure, else S_OK with the end recorded (and notified if running).
    STDMETHODIMP EndOfStream() override;
    // Forgets a recorded end of stream.
    STDMETHODIMP EndFlush() override;

    // Stopped to paused: a new stream begins.
    HRESULT Active() override;
    // Paused to running: sends the notice of an end that came while paused.
    HRESULT Run(REFERENCE_TIME tStart) override;

  protected:
    // The status the completion notice carries (EC_COMPLETE's first parameter): S_OK unless
    // a derived pin sets the failure of a stream it could not render, before EndOfStream.
    // A new stream (Active, EndFlush) starts again with S_OK.
    void SetCompletionStatus(HRESULT hr);

    BOOL m_bAtEndOfStream = FALSE;
    BOOL m_bCompleteNotified = FALSE;

  private:
    // Sends EC_COMPLETE unless it was sent for this stream.
    void DoCompleteHandling();
    // Forgets an end of stream and its notice: a new stream starts.
    void ClearEndOfStream();

    // Orders the end of stream (streaming thread) against Run (host thread).
    std::mutex m_endOfStreamLock;
    HRESULT m_completionStatus = S_OK;  // under m_endOfStreamLock
};
