// The source pin's own allocator: its samples carry the packets themselves, so a packet goes
// from the cutter to the analyser's pin without being copied into a sample's memory. A sample
// comes out of GetBuffer with no memory; the pin hands it a packet (Carry), and when the sample's
// last reference goes the packet's buffer goes back to the pool for the cutter to fill again.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "PacketBufferPool.h"
#include "platform/dshow/DShow.h"

class CPacketAllocator : public CBaseAllocator {
  public:
    // The allocator with one reference held by the caller.
    static CPacketAllocator* Create(std::shared_ptr<PacketBufferPool> pool);

    // Gives a sample of this allocator's the packet `samples` as its memory, all of it data.
    static HRESULT Carry(IMediaSample* pSample, std::vector<int16_t>&& samples);

  protected:
    // Takes no prefix and no alignment beyond what a packet's buffer has (VFW_E_BADALIGN).
    HRESULT FitProperties(ALLOCATOR_PROPERTIES& props) override;
    // Samples without memory of their own.
    HRESULT Alloc() override;
    // The packet a sample carried goes back to the pool.
    void Reclaim(CMediaSample* pSample) override;

  private:
    class Sample;
    explicit CPacketAllocator(std::shared_ptr<PacketBufferPool> pool);

    std::shared_ptr<PacketBufferPool> m_pool;
};
