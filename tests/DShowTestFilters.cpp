/*
 * Provides the filters that the graph tests connect: a renderer that logs type checks and arriving
 * samples, and two sources that feed it. Both sources offer the same PCM type and fill their
 * samples through one helper, so bytes and times follow from the frame number alone. ManualSource
 * delivers on the calling thread, CountingSource on its own streaming thread. The renderer's
 * records therefore sit behind a mutex of their own, apart from the filter lock whose state they
 * report.
 */
#include "DShowTestFilters.h"

#include <chrono>
#include <cstring>

namespace dshowtest {

// A frame is 2 channels of 2 bytes, which is the 4 of kBytesPerFrame, so the byte rate comes to
// 44100 * 4 = 176400. SetFormat copies the block, so the local wfx may go out of scope.
CMediaType StereoPcmType() {
    CMediaType mt(&MEDIATYPE_Audio);
    mt.SetSubtype(&MEDIASUBTYPE_PCM);
    mt.SetFormatType(&FORMAT_WaveFormatEx);
    WAVEFORMATEX wfx{};
    wfx.wFormatTag = WAVE_FORMAT_PCM;
    wfx.nChannels = 2;
    wfx.nSamplesPerSec = kRate;
    wfx.wBitsPerSample = 16;
    wfx.nBlockAlign = kBytesPerFrame;
    wfx.nAvgBytesPerSec = kRate * kBytesPerFrame;
    mt.SetFormat(reinterpret_cast<const BYTE*>(&wfx), sizeof wfx);
    return mt;
}

// Converts to units of 100 ns, multiplying first so that only the final division truncates: frame
// 100 gives 1000000000 / 44100 = 22675. Working from the absolute frame keeps rounding from adding
// up and makes one sample's stop equal the next one's start.
REFERENCE_TIME FrameTime(LONGLONG frame) { return frame * 10000000 / kRate; }

namespace {

// Every byte gets the low seven bits of the first frame number, so neighbouring samples differ:
// frame 100 fills with 100, frame 200 with 200 - 128 = 72.
HRESULT FillFrames(IMediaSample* pSample, LONGLONG first) {
    BYTE* data = nullptr;
    HRESULT hr = pSample->GetPointer(&data);
    if (FAILED(hr)) return hr;
    const LONG length = kFramesPerSample * kBytesPerFrame;
    std::memset(data, static_cast<int>(first & 0x7F), static_cast<size_t>(length));
    hr = pSample->SetActualDataLength(length);
    if (FAILED(hr)) return hr;
    REFERENCE_TIME start = FrameTime(first);
    REFERENCE_TIME stop = FrameTime(first + kFramesPerSample);
    return pSample->SetTime(&start, &stop);
}

// Asks for two buffers of 100 * 4 = 400 bytes, exactly one sample each, with no alignment demand
// and no prefix.
HRESULT SetTwoBuffers(IMemAllocator* pAlloc) {
    ALLOCATOR_PROPERTIES request{2, kFramesPerSample * kBytesPerFrame, 1, 0};
    ALLOCATOR_PROPERTIES actual{};
    return pAlloc->SetProperties(&request, &actual);
}

}  // namespace

TestRendererPin::TestRendererPin(TestRenderer* pFilter, CCritSec* pLock, HRESULT* phr)
    : CRenderedInputPin(nullptr, pFilter, pLock, phr, L"In") {}

// The call is logged before the refusal is looked at, so refused checks appear in Calls() too. The
// inner block lets go of m_mutex before the type is judged.
HRESULT TestRendererPin::CheckMediaType(const CMediaType* pmt) {
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(CritCheckIn(m_pLock) ? "Check+lock" : "Check");
    }
    if (m_refuse) return E_FAIL;
    return *pmt->Type() == MEDIATYPE_Audio && *pmt->FormatType() == FORMAT_WaveFormatEx
               ? S_OK
               : E_INVALIDARG;
}

HRESULT TestRendererPin::SetMediaType(const CMediaType* pmt) {
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(CritCheckIn(m_pLock) ? "Set+lock" : "Set");
    }
    return CRenderedInputPin::SetMediaType(pmt);
}

STDMETHODIMP TestRendererPin::Receive(IMediaSample* pSample) {
    const HRESULT hr = CRenderedInputPin::Receive(pSample);
    // Compares with S_OK rather than using FAILED, because the base class returns the success code
    // S_FALSE while flushing, and such a sample must not be recorded.
    if (hr != S_OK) return hr;
    ReceivedSample received{};
    pSample->GetTime(&received.start, &received.stop);
    received.length = pSample->GetActualDataLength();
    std::lock_guard lock(m_mutex);
    m_samples.push_back(received);
    m_arrived.notify_all();
    return S_OK;
}

std::vector<std::string> TestRendererPin::Calls() {
    std::lock_guard lock(m_mutex);
    return m_calls;
}

std::vector<ReceivedSample> TestRendererPin::Samples() {
    std::lock_guard lock(m_mutex);
    return m_samples;
}

// The predicate is tested before any waiting, so samples that came earlier count and the call
// returns at once. On a timeout the result is false.
bool TestRendererPin::WaitForSamples(size_t count, DWORD msTimeout) {
    std::unique_lock lock(m_mutex);
    return m_arrived.wait_for(lock, std::chrono::milliseconds(msTimeout),
                              [&] { return m_samples.size() >= count; });
}

TestRenderer::TestRenderer() : CBaseFilter(nullptr, nullptr, &m_lock, CLSID_NULL) {
    HRESULT hr = S_OK;
    m_pin = new TestRendererPin(this, &m_lock, &hr);
}

TestRenderer::~TestRenderer() { delete m_pin; }

CBasePin* TestRenderer::GetPin(int n) { return n == 0 ? m_pin : nullptr; }

ManualOutputPin::ManualOutputPin(CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr)
    : CBaseOutputPin(nullptr, pFilter, pLock, phr, L"Out") {}

// The comparison covers the format block as well, so a type with another rate or channel count is
// refused.
HRESULT ManualOutputPin::CheckMediaType(const CMediaType* pmt) {
    return *pmt == StereoPcmType() ? S_OK : E_FAIL;
}

HRESULT ManualOutputPin::GetMediaType(int iPosition, CMediaType* pmt) {
    if (iPosition != 0) return VFW_S_NO_MORE_ITEMS;
    *pmt = StereoPcmType();
    return S_OK;
}

HRESULT ManualOutputPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES*) {
    return SetTwoBuffers(pAlloc);
}

// Runs entirely on the caller's thread. The sample is released whether filling and delivery worked
// or not; otherwise one of the two buffers would stay taken and a later call could block waiting
// for it.
HRESULT ManualOutputPin::DeliverFrames(LONGLONG first) {
    IMediaSample* sample = nullptr;
    HRESULT hr = GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
    if (FAILED(hr)) return hr;
    hr = FillFrames(sample, first);
    if (SUCCEEDED(hr)) hr = Deliver(sample);
    sample->Release();
    return hr;
}

ManualSource::ManualSource() : CBaseFilter(nullptr, nullptr, &m_lock, CLSID_NULL) {
    HRESULT hr = S_OK;
    m_pin = new ManualOutputPin(this, &m_lock, &hr);
}

ManualSource::~ManualSource() { delete m_pin; }

CountingStream::CountingStream(HRESULT* phr, CSource* pSource, int count, int failAt,
                               HRESULT failure)
    : CSourceStream(nullptr, phr, pSource, L"Out"),
      m_count(count),
      m_failAt(failAt),
      m_failure(failure) {}

HRESULT CountingStream::GetMediaType(CMediaType* pmt) {
    *pmt = StereoPcmType();
    return S_OK;
}

HRESULT CountingStream::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES*) {
    return SetTwoBuffers(pAlloc);
}

// Starting from zero again lets a graph that is stopped and restarted deliver the same samples
// with the same times.
HRESULT CountingStream::OnThreadStartPlay() {
    m_next = 0;
    return S_OK;
}

// S_FALSE tells CSourceStream to end the stream. The count is tested first, so a failAt equal to
// count is never reached: count 3 with failAt 1 delivers sample 0 and then returns the failure.
// The default failAt of -1 cannot match, as m_next starts at 0.
HRESULT CountingStream::FillBuffer(IMediaSample* pSample) {
    if (m_count >= 0 && m_next >= m_count) return S_FALSE;
    if (m_next == m_failAt) return m_failure;
    const HRESULT hr = FillFrames(pSample, LONGLONG{m_next} * kFramesPerSample);
    ++m_next;
    return hr;
}

CountingSource::CountingSource(int count, int failAt, HRESULT failure)
    : CSource(nullptr, nullptr, CLSID_NULL) {
    HRESULT hr = S_OK;
    // The pointer can be dropped because the CSourceStream constructor adds the pin to its source,
    // where OutputPin() finds it at index 0.
    new CountingStream(&hr, this, count, failAt, failure);  // owned by the source
}

}  // namespace dshowtest
