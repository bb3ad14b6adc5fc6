// The analyser filter's only pin, "Input": accepts 16-bit mono or stereo PCM, feeds every
// media sample, mixed down to mono, to the analysis engine, and at end of stream hands the
// analysis to the data store before the graph is told the stream is complete.
#pragma once

#include <cstdint>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>

#include "datastore/MusicAnalysisDS.h"
#include "music/TavloBeatExtract.h"
#include "platform/dshow/DShow.h"

class CMusicAnalyser;
class CMusicAnalyserFilter;

class CMusicAnalyserInputPin : public CRenderedInputPin {
  public:
    // Creates the data store for one hand-off; the pin owns and deletes what it returns.
    using DataStoreFactory = std::function<MusicAnalysisDS*(const std::wstring& fileName)>;

    CMusicAnalyserInputPin(CMusicAnalyser* pAnalyser, CMusicAnalyserFilter* pFilter,
                           CCritSec* pLock, CCritSec* pReceiveLock, HRESULT* phr);
    ~CMusicAnalyserInputPin() override;

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT SetMediaType(const CMediaType* pmt) override;
    HRESULT BreakConnect() override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP Receive(IMediaSample* pSample) override;
    STDMETHODIMP ReceiveCanBlock() override;

    // The times of the last media sample that carried them (both 0 before any). Never waits
    // for the receive lock; the pair is read as it was written.
    void GetLastSampleTimes(REFERENCE_TIME* pStart, REFERENCE_TIME* pStop);

    // The loudness scale for this stream's analysis, instead of the switch file's; waits for
    // the receive lock. VFW_E_WRONG_STATE once the stream has ended.
    HRESULT ChooseLoudnessScale(LoudnessScale scale);

    // Replaces how the end-of-stream hand-off creates its data store.
    void SetDataStoreFactory(DataStoreFactory factory) { m_createDataStore = std::move(factory); }

  private:
    void SetLastSampleTimes(REFERENCE_TIME start, REFERENCE_TIME stop);
    HRESULT FeedEngine(IMediaSample* pSample);
    HRESULT AnalyseAndHandOff();
    HRESULT CompleteEndOfStream(HRESULT completionStatus);

    TavloBeatExtract m_beatExtract;
    // The mono packet handed to the engine, kept from sample to sample so that a packet of
    // the usual size needs no allocation.
    SamplePacket m_mono;
    // Written by the streaming thread, read by the host's; guarded by m_sampleTimesLock,
    // which is held only for the two stores or the two loads.
    REFERENCE_TIME m_lastSampleStart = 0;
    REFERENCE_TIME m_lastSampleStop = 0;
    CMusicAnalyser* m_pAnalyser;
    CCritSec* m_pReceiveLock;
    // No format until SetMediaType: Receive refuses samples while these are 0.
    int32_t m_nChannels = 0;
    int32_t m_nSamplesPerSec = 0;
    int32_t m_wBitsPerSample = 0;
    std::ofstream m_outStream;
    bool m_EoSCalled = false;
    std::mutex m_sampleTimesLock;
    DataStoreFactory m_createDataStore;
};
