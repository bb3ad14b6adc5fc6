// The host's source filter: one output pin "Output" that offers 16-bit PCM (mono or
// stereo, at the song's rate) and pushes the packets of a PacketQueue from the pin's own
// thread, each stamped with its media times. With its own allocator (the one it proposes
// first) each media sample carries its packet's buffer, which then goes back to the pool the
// cutter fills; with another allocator the packets are copied into the samples.
#pragma once

#include <memory>

#include "PacketBufferPool.h"
#include "PacketQueue.h"
#include "StreamFormat.h"
#include "platform/dshow/DShow.h"

// {6C1E0B52-3F7A-4E1D-9B0C-5A2D7E44C831}
DEFINE_GUID(CLSID_PcmSource, 0x6C1E0B52, 0x3F7A, 0x4E1D, 0x9B, 0x0C, 0x5A, 0x2D, 0x7E, 0x44, 0xC8,
            0x31);

class CPcmSourcePin : public CSourceStream {
  public:
    CPcmSourcePin(HRESULT* phr, CSource* pFilter, PacketQueue& queue,
                  std::shared_ptr<PacketBufferPool> pool, StreamFormat format, int packetFrames);

  protected:
    HRESULT GetMediaType(CMediaType* pMediaType) override;
    // The pin's own packet allocator first, then the base choice (the input pin's, or a
    // memory allocator).
    HRESULT DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc) override;
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) override;
    HRESULT FillBuffer(IMediaSample* pSample) override;
    // Stopping wakes a thread that waits for the decoder before waiting for the thread.
    HRESULT Inactive() override;

  private:
    PacketQueue& m_queue;
    std::shared_ptr<PacketBufferPool> m_pool;
    StreamFormat m_format;
    int m_packetFrames;
    bool m_samplesCarryPackets = false;  // the allocator decided on is the packet allocator
};

class CPcmSourceFilter : public CSource {
  public:
    // The filter with one reference held by the caller, or null with *phr set.
    static CPcmSourceFilter* Create(PacketQueue& queue, std::shared_ptr<PacketBufferPool> pool,
                                    StreamFormat format, int packetFrames, HRESULT* phr);
    IPin* OutputPin() { return m_pin; }

  private:
    CPcmSourceFilter(PacketQueue& queue, std::shared_ptr<PacketBufferPool> pool,
                     StreamFormat format, int packetFrames, HRESULT* phr);
    CPcmSourcePin* m_pin = nullptr;  // deleted by CSource
};

// The media type the source offers for `format`.
void FillPcmMediaType(const StreamFormat& format, CMediaType* pMediaType);
