#include "filter/MusicAnalyserInputPin.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "datastore/SampleRange.h"
#include "diagnostics/TavloAssert.h"
#include "filter/DownmixToMono.h"
#include "filter/MusicAnalyser.h"
#include "filter/MusicAnalyserFilter.h"

namespace {

// The fields of a PCM format block, read without assuming its alignment.
struct PcmFields {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    WORD wBitsPerSample;
};

// A format block shorter than a PCMWAVEFORMAT cannot hold the fields the pin reads.
bool HoldsPcmFields(const CMediaType& mt) {
    return mt.Format() != nullptr && mt.FormatLength() >= sizeof(PCMWAVEFORMAT);
}

PcmFields ReadPcmFields(const CMediaType& mt) {
    PCMWAVEFORMAT format;
    std::memcpy(&format, mt.Format(), sizeof format);
    return {format.wf.wFormatTag, format.wf.nChannels, format.wf.nSamplesPerSec,
            format.wBitsPerSample};
}

boost::shared_ptr<TimedDataBase> MakeSeries(const FloatSeries& times, const FloatSeries& values) {
    boost::shared_ptr<TimedDataBase> series(new TimedDataBase);
    series->SetAll(times, values);
    return series;
}

// The hand-off's failure when no data file name was given: nothing can have been saved.
constexpr HRESULT kNoDataFileName = E_INVALIDARG;

}  // namespace

CMusicAnalyserInputPin::CMusicAnalyserInputPin(CMusicAnalyser* pAnalyser,
                                               CMusicAnalyserFilter* pFilter, CCritSec* pLock,
                                               CCritSec* pReceiveLock, HRESULT* phr)
    : CRenderedInputPin(nullptr, pFilter, pLock, phr, L"Input"),
      m_pAnalyser(pAnalyser),
      m_pReceiveLock(pReceiveLock),
      m_createDataStore(
          [](const std::wstring& fileName) { return new MusicAnalysisDS(fileName); }) {}

CMusicAnalyserInputPin::~CMusicAnalyserInputPin() = default;

HRESULT CMusicAnalyserInputPin::CheckMediaType(const CMediaType* pmt) {
    CAutoLock receiveLock(m_pReceiveLock);
    if (pmt == nullptr) return E_POINTER;
    if (*pmt->Type() != MEDIATYPE_Audio) return E_INVALIDARG;
    if (*pmt->FormatType() != FORMAT_WaveFormatEx) return E_INVALIDARG;
    if (!HoldsPcmFields(*pmt)) return E_INVALIDARG;
    const PcmFields format = ReadPcmFields(*pmt);
    if (WAVE_FORMAT_PCM != format.wFormatTag) return E_INVALIDARG;
    if (1 != format.nChannels && 2 != format.nChannels) return E_FAIL;
    if (16 != format.wBitsPerSample) return E_FAIL;
    return S_OK;
}

HRESULT CMusicAnalyserInputPin::SetMediaType(const CMediaType* pmt) {
    CAutoLock receiveLock(m_pReceiveLock);
    const HRESULT hr = CBasePin::SetMediaType(pmt);
    if (FAILED(hr)) return hr;
    if (pmt->Format() == nullptr) return E_POINTER;
    if (!HoldsPcmFields(*pmt)) return E_INVALIDARG;

    const PcmFields format = ReadPcmFields(*pmt);
    m_nChannels = format.nChannels;
    m_nSamplesPerSec = static_cast<int32_t>(format.nSamplesPerSec);
    m_wBitsPerSample = format.wBitsPerSample;

    TAVLOASSERT(1 == m_nChannels || 2 == m_nChannels);
    TAVLOASSERT(1000 < m_nSamplesPerSec && 100000 > m_nSamplesPerSec);
    TAVLOASSERT(16 == m_wBitsPerSample);

    try {
        m_beatExtract.Init(static_cast<float>(m_nSamplesPerSec));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return hr;
}

HRESULT CMusicAnalyserInputPin::ChooseLoudnessScale(LoudnessScale scale) {
    CAutoLock receiveLock(m_pReceiveLock);
    if (m_EoSCalled) return VFW_E_WRONG_STATE;
    m_beatExtract.ChooseLoudnessScale(scale);
    return S_OK;
}

HRESULT CMusicAnalyserInputPin::BreakConnect() { return CRenderedInputPin::BreakConnect(); }

STDMETHODIMP CMusicAnalyserInputPin::Receive(IMediaSample* pSample) {
    CAutoLock receiveLock(m_pReceiveLock);
    if (m_EoSCalled) return S_OK;
    if (pSample == nullptr) return E_POINTER;
    try {
        return FeedEngine(pSample);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CMusicAnalyserInputPin::FeedEngine(IMediaSample* pSample) {
    // Until a media type is set there is no frame size to divide by.
    const int64_t frameBits = int64_t{m_nChannels} * m_wBitsPerSample;
    if (0 == frameBits) return VFW_E_NOT_CONNECTED;
    if (frameBits > std::numeric_limits<int32_t>::max()) return VFW_E_TYPE_NOT_ACCEPTED;

    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    if (SUCCEEDED(pSample->GetTime(&start, &stop))) SetLastSampleTimes(start, stop);

    // In 64 bits: a length of 256 MB or more would overflow 32 bits once counted in bits.
    const int64_t packetLength = pSample->GetActualDataLength();
    const int64_t packetLenInBits = packetLength * 8;
    TAVLOASSERT(packetLenInBits > 0);
    TAVLOASSERT(0 == (packetLenInBits % (m_nChannels * m_wBitsPerSample)));
    const int64_t frameCount = std::max<int64_t>(0, packetLenInBits / frameBits);

    BYTE* pData = nullptr;
    const HRESULT hr = pSample->GetPointer(&pData);
    if (FAILED(hr)) return hr;

    // A width below 16 bits passes SetMediaType with a report only; whatever the format
    // says, read no more 16-bit values than the buffer holds.
    const int64_t valuesPerFrame = (2 == m_nChannels) ? 2 : 1;
    const int64_t framesInBuffer = std::max<int64_t>(0, packetLength) / (2 * valuesPerFrame);
    const size_t monoCount = static_cast<size_t>(std::min(frameCount, framesInBuffer));
    if (monoCount > 0 && pData == nullptr) return E_POINTER;

    m_mono.resize(monoCount);
    if (2 == m_nChannels) {
        DownmixStereoToMono(pData, monoCount, m_mono.data());
    } else {
        TAVLOASSERT(1 == m_nChannels);
        CopyMonoSamples(pData, monoCount, m_mono.data());
    }
    m_beatExtract.ProcessPacket(m_mono);
    return S_OK;
}

STDMETHODIMP CMusicAnalyserInputPin::ReceiveCanBlock() { return S_FALSE; }

void CMusicAnalyserInputPin::GetLastSampleTimes(REFERENCE_TIME* pStart, REFERENCE_TIME* pStop) {
    std::lock_guard<std::mutex> lock(m_sampleTimesLock);
    *pStart = m_lastSampleStart;
    *pStop = m_lastSampleStop;
}

void CMusicAnalyserInputPin::SetLastSampleTimes(REFERENCE_TIME start, REFERENCE_TIME stop) {
    std::lock_guard<std::mutex> lock(m_sampleTimesLock);
    m_lastSampleStart = start;
    m_lastSampleStop = stop;
}

namespace {

// What the end-of-stream analysis delivers, held for the hand-off.
struct AnalysisResults {
    float tempo = 0.0f;
    FloatSeries cutHintTime, cutHintValue;
    FloatSeries flashHintTime, flashHintValue;
    FloatSeries loudnessTime, loudnessValue;
    int16_t sampleMin = 0;
    int16_t sampleMax = 0;
    double meanPacketMean = 0.0;
    double meanPacketVar = 0.0;
};

}  // namespace

STDMETHODIMP CMusicAnalyserInputPin::EndOfStream() {
    CAutoLock receiveLock(m_pReceiveLock);
    TAVLOASSERT(false == m_EoSCalled);
    if (m_EoSCalled) return S_OK;
    m_EoSCalled = true;

    HRESULT failure;
    try {
        return AnalyseAndHandOff();
    } catch (const std::bad_alloc&) {
        failure = E_OUTOFMEMORY;
    } catch (...) {
        failure = E_UNEXPECTED;
    }
    // Unwinding has released what the hand-off had built, newest first. The graph still
    // hears of the end, with the failure, so that no host waits for it forever.
    if (m_outStream.is_open()) m_outStream.close();
    WriteDebugLog(__FILE__, __LINE__, "", "End-of-stream hand-off failed: hr = 0x%08X\n",
                  static_cast<unsigned>(failure));
    CompleteEndOfStream(failure);
    return failure;
}

HRESULT CMusicAnalyserInputPin::AnalyseAndHandOff() {
    REFERENCE_TIME lastStart;
    REFERENCE_TIME lastStop;
    GetLastSampleTimes(&lastStart, &lastStop);
    const float songDuration = static_cast<float>(static_cast<double>(lastStop) * 0.0000001);
    WriteDebugLog(__FILE__, __LINE__, "", "songDuration = %f\n", double(songDuration));

    // Declared in the order of creation, so that leaving this scope, normally or by an
    // exception, releases the series first (newest first), then the store, then the results.
    AnalysisResults r;
    m_beatExtract.AnalyseSong(songDuration, r.tempo, r.cutHintTime, r.cutHintValue, r.flashHintTime,
                              r.flashHintValue, r.loudnessTime, r.loudnessValue, r.sampleMin,
                              r.sampleMax, r.meanPacketMean, r.meanPacketVar);

    const std::unique_ptr<MusicAnalysisDS> store(m_createDataStore(m_pAnalyser->DataFileName()));
    if (!store) throw std::bad_alloc();
    store->SetTempo(r.tempo);
    const boost::shared_ptr<TimedDataBase> cutHints = MakeSeries(r.cutHintTime, r.cutHintValue);
    store->SetCutHints(cutHints);
    const boost::shared_ptr<TimedDataBase> flashHints =
        MakeSeries(r.flashHintTime, r.flashHintValue);
    store->SetFlashHints(flashHints);
    const boost::shared_ptr<TimedDataBase> loudness = MakeSeries(r.loudnessTime, r.loudnessValue);
    store->SetLoudness(loudness);
    store->SetSampleRange(PackSampleRange(r.sampleMin, r.sampleMax));
    store->SetPacketStatistics(r.meanPacketMean, r.meanPacketVar);
    const HRESULT saved = store->Save(m_outStream, m_pAnalyser->SecondFileName());
    if (m_outStream.is_open()) m_outStream.close();

    // A data file that was not written is the stream's failure, not a success.
    HRESULT status = S_OK;
    if (!m_pAnalyser->HasDataFileName()) {
        status = kNoDataFileName;
    } else if (FAILED(saved)) {
        status = saved;
    }
    if (FAILED(status)) {
        WriteDebugLog(__FILE__, __LINE__, "", "Analysis data not saved: hr = 0x%08X\n",
                      static_cast<unsigned>(status));
    }
    return CompleteEndOfStream(status);
}

HRESULT CMusicAnalyserInputPin::CompleteEndOfStream(HRESULT completionStatus) {
    SetCompletionStatus(completionStatus);
    return CRenderedInputPin::EndOfStream();
}
