/*
 * Lends each media sample a packet's own vector as its memory. Alloc stocks the allocator with
 * empty samples, Carry attaches a packet to one, and Reclaim detaches it and passes the buffer to
 * the shared pool.
 */
#include "PacketAllocator.h"

#include <cstddef>
#include <new>

class CPacketAllocator::Sample : public CMediaSample {
  public:
    explicit Sample(CPacketAllocator* allocator) : CMediaSample(nullptr, allocator, nullptr) {}

    HRESULT Carry(std::vector<int16_t>&& samples) {
        m_samples = std::move(samples);
        // The length is in bytes: 4096 stereo frames are 8192 samples, so 16384.
        return SetPointer(reinterpret_cast<BYTE*>(m_samples.data()),
                          static_cast<LONG>(m_samples.size() * sizeof(int16_t)));
    }
    // The packet's buffer, and the sample without memory again.
    std::vector<int16_t> TakePacket() {
        // Cleared first, so that the sample never points at a buffer it has given up.
        SetPointer(nullptr, 0);
        return std::move(m_samples);
    }

  private:
    std::vector<int16_t> m_samples;
};

CPacketAllocator* CPacketAllocator::Create(std::shared_ptr<PacketBufferPool> pool) {
    auto* allocator = new (std::nothrow) CPacketAllocator(std::move(pool));
    // A new object starts with a count of zero, so the caller's reference is added here.
    if (allocator) allocator->NonDelegatingAddRef();
    return allocator;
}

CPacketAllocator::CPacketAllocator(std::shared_ptr<PacketBufferPool> pool)
    : CBaseAllocator(NAME("packet allocator"), nullptr), m_pool(std::move(pool)) {}

HRESULT CPacketAllocator::FitProperties(ALLOCATOR_PROPERTIES& props) {
    // A packet's buffer starts where the heap puts it.
    if (props.cbAlign > LONG{alignof(std::max_align_t)} || props.cbPrefix != 0) {
        return VFW_E_BADALIGN;
    }
    return S_OK;
}

HRESULT CPacketAllocator::Alloc() {
    for (LONG i = 0; i < m_props.cBuffers; ++i) {
        auto* sample = new (std::nothrow) Sample(this);
        if (!sample) return E_OUTOFMEMORY;
        AddSample(sample);
    }
    return S_OK;
}

void CPacketAllocator::Reclaim(CMediaSample* pSample) {
    m_pool->Give(static_cast<Sample*>(pSample)->TakePacket());
}

HRESULT CPacketAllocator::Carry(IMediaSample* pSample, std::vector<int16_t>&& samples) {
    if (pSample == nullptr) return E_POINTER;
    // The cast is unchecked: the sample must be one that Alloc made.
    return static_cast<Sample*>(pSample)->Carry(std::move(samples));
}
