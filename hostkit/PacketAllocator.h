// The source pin's own allocator: its samples carry the packets themselves, so a packet goes
// from the cutter to the analyser's pin without being copied into a sample's memory. A sample
// comes out of GetBuffer with no memory; the pin hands it a packet (Carry), and when the sample's
// last reference goes the packet's buffer goes back to the pool for the cutter to fill again.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "PacketBufferPool.h"
#include "platform/dshow/DShow.h"

class CPacketAllocator : public CUnknown, public IMemAllocator {
  public:
    // The allocator with one reference held by the caller.
    static CPacketAllocator* Create(std::shared_ptr<PacketBufferPool> pool);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // Takes no prefix and no alignment beyond what a packet's buffer has (VFW_E_BADALIGN).
    STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* pRequest,
                               ALLOCATOR_PROPERTIES* pActual) override;
    STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* pProps) override;
    STDMETHODIMP Commit() override;
    STDMETHODIMP Decommit() override;
    STDMETHODIMP GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStartTime,
                           REFERENCE_TIME* pEndTime, DWORD dwFlags) override;
    STDMETHODIMP ReleaseBuffer(IMediaSample* pBuffer) override;

    // Gives a sample of this allocator's the packet `samples` as its memory, all of it data.
    static HRESULT Carry(IMediaSample* pSample, std::vector<int16_t>&& samples);

  private:
    class Sample;
    explicit CPacketAllocator(std::shared_ptr<PacketBufferPool> pool);
    ~CPacketAllocator() override;
    void FreeSamplesIfIdle();  // with m_mutex held

    std::shared_ptr<PacketBufferPool> m_pool;
    std::mutex m_mutex;
    std::condition_variable m_sampleFree;
    std::vector<Sample*> m_free;
    std::vector<Sample*> m_all;
    ALLOCATOR_PROPERTIES m_props{0, 0, 1, 0};
    bool m_propertiesSet = false;
    bool m_committed = false;
    LONG m_outstanding = 0;
};
