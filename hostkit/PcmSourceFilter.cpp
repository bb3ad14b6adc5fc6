/*
 * Turns queued packets of 16-bit samples into a DirectShow audio stream. When the pin connects, an
 * allocator is agreed on, and the outcome is kept in m_samplesCarryPackets; FillBuffer reads that
 * flag to choose between handing over a packet's buffer and copying it. While streaming, the base
 * class calls FillBuffer on the pin's thread, where Pop yields a packet, the end or a
 * cancellation. The queue is held by reference, so it must outlive the filter and its pin.
 */
#include "PcmSourceFilter.h"

#include <cstring>
#include <new>

#include "PacketAllocator.h"

void FillPcmMediaType(const StreamFormat& format, CMediaType* pMediaType) {
    WAVEFORMATEX wave{};
    wave.wFormatTag = WAVE_FORMAT_PCM;
    wave.nChannels = static_cast<WORD>(format.channels);
    wave.nSamplesPerSec = static_cast<DWORD>(format.rate);
    wave.wBitsPerSample = 16;
    // A block is one 2-byte sample per channel: stereo at 44100 frames per second gives 4 bytes a
    // block and 176400 bytes per second.
    wave.nBlockAlign = static_cast<WORD>(format.channels * 2);
    wave.nAvgBytesPerSec = wave.nSamplesPerSec * wave.nBlockAlign;
    wave.cbSize = 0;

    pMediaType->InitMediaType();
    pMediaType->SetType(&MEDIATYPE_Audio);
    pMediaType->SetSubtype(&MEDIASUBTYPE_PCM);
    pMediaType->SetFormatType(&FORMAT_WaveFormatEx);
    pMediaType->SetSampleSize(wave.nBlockAlign);
    pMediaType->SetTemporalCompression(FALSE);
    pMediaType->SetFormat(reinterpret_cast<const BYTE*>(&wave), sizeof wave);
}

CPcmSourcePin::CPcmSourcePin(HRESULT* phr, CSource* pFilter, PacketQueue& queue,
                             std::shared_ptr<PacketBufferPool> pool, StreamFormat format,
                             int packetFrames)
    : CSourceStream(NAME("PCM source pin"), phr, pFilter, L"Output"),
      m_queue(queue),
      m_pool(std::move(pool)),
      m_format(format),
      m_packetFrames(packetFrames) {}

HRESULT CPcmSourcePin::GetMediaType(CMediaType* pMediaType) {
    if (!pMediaType) return E_POINTER;
    FillPcmMediaType(m_format, pMediaType);
    // SetFormat copies the wave header into memory it allocates, so a null format block means that
    // this allocation failed.
    return pMediaType->Format() ? S_OK : E_OUTOFMEMORY;
}

HRESULT CPcmSourcePin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) {
    if (!pAlloc || !pRequest) return E_POINTER;
    ALLOCATOR_PROPERTIES wanted = *pRequest;
    // Receive analyses each sample before it returns, so two buffers are plenty.
    wanted.cBuffers = std::max<LONG>(wanted.cBuffers, 2);
    // One buffer must hold a whole packet: 1024 stereo frames need 1024 * 2 * 2 = 4096 bytes. A
    // larger size already requested is kept.
    wanted.cbBuffer = std::max<LONG>(wanted.cbBuffer, m_packetFrames * m_format.channels * 2);
    if (wanted.cbAlign <= 0) wanted.cbAlign = 1;
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr = pAlloc->SetProperties(&wanted, &actual);
    if (FAILED(hr)) return hr;
    // SetProperties can succeed and still grant less than was asked, so the granted size is what
    // decides.
    if (actual.cbBuffer < m_packetFrames * m_format.channels * 2) return E_FAIL;
    return S_OK;
}

HRESULT CPcmSourcePin::DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc) {
    if (pPin == nullptr || ppAlloc == nullptr) return E_POINTER;
    // Cleared first, because a reconnection may settle on a different allocator than the one
    // before.
    m_samplesCarryPackets = false;
    if (CPacketAllocator* own = CPacketAllocator::Create(m_pool)) {
        ALLOCATOR_PROPERTIES request{};
        pPin->GetAllocatorRequirements(&request);
        HRESULT hr = DecideBufferSize(own, &request);
        if (SUCCEEDED(hr)) hr = pPin->NotifyAllocator(own, FALSE);
        if (SUCCEEDED(hr)) {
            *ppAlloc = own;
            // Set only after the input pin has accepted the allocator. The reference held in own
            // now belongs to the caller through ppAlloc, so it is not released here.
            m_samplesCarryPackets = true;
            return S_OK;
        }
        own->Release();
    }
    // The flag is still false on this path, so FillBuffer copies into whatever samples the base
    // class's choice supplies.
    return CSourceStream::DecideAllocator(pPin, ppAlloc);
}

HRESULT CPcmSourcePin::FillBuffer(IMediaSample* pSample) {
    AudioPacket packet;
    switch (m_queue.Pop(packet)) {
        case PacketQueue::PopResult::End:
            // S_FALSE tells the base class's loop that the stream ended normally; the E_ABORT
            // below stops it as a failure.
            return S_FALSE;
        case PacketQueue::PopResult::Cancelled:
            return E_ABORT;
        case PacketQueue::PopResult::Packet:
            break;
    }
    const LONG bytes = static_cast<LONG>(packet.samples.size() * sizeof(int16_t));
    // Tested ahead of the branch because the carrying path makes no size check of its own.
    if (bytes > m_packetFrames * m_format.channels * 2) return VFW_E_BUFFER_OVERFLOW;
    HRESULT hr = S_OK;
    if (m_samplesCarryPackets) {
        hr = CPacketAllocator::Carry(pSample, std::move(packet.samples));
    } else {
        BYTE* data = nullptr;
        hr = pSample->GetPointer(&data);
        if (FAILED(hr)) return hr;
        if (bytes > pSample->GetSize()) return VFW_E_BUFFER_OVERFLOW;
        std::memcpy(data, packet.samples.data(), static_cast<size_t>(bytes));
        // The samples are copied by now, so the buffer can return to the pool at once; a carried
        // buffer stays with its media sample instead.
        m_pool->Give(std::move(packet.samples));
        hr = pSample->SetActualDataLength(bytes);
    }
    if (FAILED(hr)) return hr;
    pSample->SetTime(&packet.start, &packet.stop);
    pSample->SetSyncPoint(TRUE);
    return S_OK;
}

HRESULT CPcmSourcePin::Inactive() {
    // Must come before the base call, which waits for the thread to exit: a thread blocked in Pop
    // could keep it waiting forever.
    m_queue.Cancel();
    return CSourceStream::Inactive();
}

CPcmSourceFilter::CPcmSourceFilter(PacketQueue& queue, std::shared_ptr<PacketBufferPool> pool,
                                   StreamFormat format, int packetFrames, HRESULT* phr)
    : CSource(NAME("PCM source"), nullptr, CLSID_PcmSource, phr) {
    // The pin adds itself to the filter in the CSourceStream constructor, so no call to add it is
    // needed.
    m_pin =
        new (std::nothrow) CPcmSourcePin(phr, this, queue, std::move(pool), format, packetFrames);
    if (!m_pin && phr) *phr = E_OUTOFMEMORY;
}

CPcmSourceFilter* CPcmSourceFilter::Create(PacketQueue& queue,
                                           std::shared_ptr<PacketBufferPool> pool,
                                           StreamFormat format, int packetFrames, HRESULT* phr) {
    *phr = S_OK;
    auto* filter =
        new (std::nothrow) CPcmSourceFilter(queue, std::move(pool), format, packetFrames, phr);
    if (!filter) {
        *phr = E_OUTOFMEMORY;
        return nullptr;
    }
    // A new filter starts with a count of zero. This raises it to one, so that the release on
    // failure deletes the filter and its pin, and on success the caller owns that reference.
    filter->NonDelegatingAddRef();
    if (FAILED(*phr)) {
        filter->NonDelegatingRelease();
        return nullptr;
    }
    return filter;
}
