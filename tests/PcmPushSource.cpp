/*
 * Feeds a filter graph with PCM values that the caller supplies. The pin accepts only the type
 * given at creation and sizes the allocator from the byte limit given with it. Once connected,
 * Push takes a buffer from that allocator, fills it, stamps the times and delivers it. Filter and
 * pin share one lock, and the pin reads the type and limit through its back pointer.
 */
#include "PcmPushSource.h"

#include <cstring>

// A private class identifier for the test source.
DEFINE_GUID(CLSID_PcmPushSource, 0x6B1D7E40, 0x3A52, 0x4C1B, 0x9E, 0x27, 0x51, 0x0C, 0x8A, 0x11,
            0x3D, 0x6F);

CMediaType PcmMediaType(WORD nChannels, DWORD nSamplesPerSec, WORD wBitsPerSample,
                        ULONG formatLength) {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = nChannels;
    format.nSamplesPerSec = nSamplesPerSec;
    format.wBitsPerSample = wBitsPerSample;
    // Two channels of 16 bits give 2 * 16 / 8 = 4 bytes per frame. The byte rate below uses this,
    // so it must be set first.
    format.nBlockAlign = static_cast<WORD>(nChannels * wBitsPerSample / 8);
    format.nAvgBytesPerSec = nSamplesPerSec * format.nBlockAlign;
    format.cbSize = 0;

    CMediaType type(&MEDIATYPE_Audio);
    type.SetSubtype(&MEDIASUBTYPE_PCM);
    type.SetFormatType(&FORMAT_WaveFormatEx);
    // The bytes are read from the local structure, so formatLength must not exceed its size.
    type.SetFormat(reinterpret_cast<const BYTE*>(&format), formatLength);
    return type;
}

PcmPushSource* PcmPushSource::Create(const CMediaType& type, LONG maxSampleBytes) {
    HRESULT hr = S_OK;
    auto* source = new PcmPushSource(type, maxSampleBytes, &hr);
    source->NonDelegatingAddRef();
    return source;
}

PcmPushSource::PcmPushSource(const CMediaType& type, LONG maxSampleBytes, HRESULT* phr)
    : CBaseFilter(nullptr, nullptr, &m_lock, CLSID_PcmPushSource),
      m_type(type),
      m_maxSampleBytes(maxSampleBytes),
      m_pin(this, &m_lock, phr) {}

CBasePin* PcmPushSource::GetPin(int n) { return n == 0 ? &m_pin : nullptr; }

HRESULT PcmPushSource::Push(const std::vector<int16_t>& values, REFERENCE_TIME start,
                            REFERENCE_TIME stop) {
    IMediaSample* sample = nullptr;
    HRESULT hr = m_pin.GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
    if (FAILED(hr)) return hr;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    const LONG bytes = static_cast<LONG>(values.size() * sizeof(int16_t));
    hr = sample->SetActualDataLength(bytes);  // refuses more than the buffer holds
    // The copy waits for the length check: values longer than the buffer would be written past its
    // end.
    if (SUCCEEDED(hr)) {
        std::memcpy(data, values.data(), static_cast<size_t>(bytes));  // a little-endian host
        hr = sample->SetTime(&start, &stop);
    }
    if (SUCCEEDED(hr)) hr = m_pin.Deliver(sample);
    // Released on failure too: the allocator has only two buffers, and with both kept the next
    // GetDeliveryBuffer would wait forever.
    sample->Release();
    return hr;
}

HRESULT PcmPushSource::PushEndOfStream() { return m_pin.DeliverEndOfStream(); }

PcmPushSource::Pin::Pin(PcmPushSource* pFilter, CCritSec* pLock, HRESULT* phr)
    : CBaseOutputPin(nullptr, pFilter, pLock, phr, L"Output"), m_pSource(pFilter) {}

HRESULT PcmPushSource::Pin::CheckMediaType(const CMediaType* pmt) {
    // S_FALSE is a success code to FAILED, so a caller has to compare with S_OK to see the
    // refusal.
    return *pmt == m_pSource->m_type ? S_OK : S_FALSE;
}

HRESULT PcmPushSource::Pin::GetMediaType(int iPosition, CMediaType* pmt) {
    if (iPosition != 0) return S_FALSE;  // no more types
    *pmt = m_pSource->m_type;
    return S_OK;
}

HRESULT PcmPushSource::Pin::DecideBufferSize(IMemAllocator* pAlloc,
                                             ALLOCATOR_PROPERTIES* /*pRequest*/) {
    ALLOCATOR_PROPERTIES wanted{2, m_pSource->m_maxSampleBytes, 1, 0};
    ALLOCATOR_PROPERTIES actual{};
    return pAlloc->SetProperties(&wanted, &actual);
}
