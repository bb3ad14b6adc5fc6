/*
 * Lends out a fixed set of samples that own no memory until a packet is moved into them.
 * SetProperties must come before Commit, which creates the samples; GetBuffer then lends one,
 * Carry attaches a packet, and ReleaseBuffer strips the packet for the pool and puts the sample
 * back on the free list. Decommit ends the lending, but the samples are deleted only once none is
 * out. m_mutex guards the lists, the properties and the count of samples out.
 */
#include "PacketAllocator.h"

#include <cstddef>
#include <new>

// The base class holds only a pointer into m_samples, so the vector has to stay in the sample for
// as long as that pointer is set.
class CPacketAllocator::Sample : public CMediaSample {
  public:
    explicit Sample(CPacketAllocator* allocator) : CMediaSample(nullptr, allocator, nullptr) {}

    HRESULT Carry(std::vector<int16_t>&& samples) {
        m_samples = std::move(samples);
        // The pointer is read after the move, from the vector that now owns the storage. The
        // length is in bytes: 8192 samples give 16384.
        return SetPointer(reinterpret_cast<BYTE*>(m_samples.data()),
                          static_cast<LONG>(m_samples.size() * sizeof(int16_t)));
    }
    // The packet's buffer, and the sample without memory again.
    std::vector<int16_t> TakePacket() {
        // The pointer goes before the vector does, so an idle sample never refers to a buffer that
        // the cutter may be filling again.
        SetPointer(nullptr, 0);
        return std::move(m_samples);
    }

  private:
    std::vector<int16_t> m_samples;
};

CPacketAllocator* CPacketAllocator::Create(std::shared_ptr<PacketBufferPool> pool) {
    auto* allocator = new (std::nothrow) CPacketAllocator(std::move(pool));
    if (allocator) allocator->NonDelegatingAddRef();
    return allocator;
}

CPacketAllocator::CPacketAllocator(std::shared_ptr<PacketBufferPool> pool)
    : CUnknown(NAME("packet allocator"), nullptr), m_pool(std::move(pool)) {}

CPacketAllocator::~CPacketAllocator() {
    // No lock is needed: each sample out holds a reference to the allocator, so none can be out by
    // now.
    for (Sample* sample : m_all) delete sample;
}

STDMETHODIMP CPacketAllocator::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IMemAllocator) return GetInterface(static_cast<IMemAllocator*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CPacketAllocator::SetProperties(ALLOCATOR_PROPERTIES* pRequest,
                                             ALLOCATOR_PROPERTIES* pActual) {
    if (pRequest == nullptr || pActual == nullptr) return E_POINTER;
    std::lock_guard lock(m_mutex);
    if (m_committed) return VFW_E_ALREADY_COMMITTED;
    if (m_outstanding > 0) return VFW_E_BUFFERS_OUTSTANDING;
    if (pRequest->cbAlign < 0 || pRequest->cBuffers < 0 || pRequest->cbBuffer < 0 ||
        pRequest->cbPrefix < 0)
        return E_INVALIDARG;
    // A packet's buffer starts where the heap puts it.
    const LONG align = pRequest->cbAlign == 0 ? 1 : pRequest->cbAlign;
    // A power of two shares no bit with the number below it: 8 & 7 is 0, while 12 & 11 is 8 and is
    // refused.
    if ((align & (align - 1)) != 0 || align > LONG{alignof(std::max_align_t)} ||
        pRequest->cbPrefix != 0)
        return VFW_E_BADALIGN;
    m_props = *pRequest;
    m_props.cbAlign = align;
    m_propertiesSet = true;
    *pActual = m_props;
    return S_OK;
}

STDMETHODIMP CPacketAllocator::GetProperties(ALLOCATOR_PROPERTIES* pProps) {
    if (pProps == nullptr) return E_POINTER;
    std::lock_guard lock(m_mutex);
    *pProps = m_props;
    return S_OK;
}

STDMETHODIMP CPacketAllocator::Commit() {
    std::lock_guard lock(m_mutex);
    if (m_committed) return S_OK;
    if (!m_propertiesSet || m_props.cBuffers == 0 || m_props.cbBuffer == 0) return VFW_E_SIZENOTSET;
    // Samples out at an earlier Decommit are still counted in m_all until they come back.
    while (static_cast<LONG>(m_all.size()) < m_props.cBuffers) {
        auto* sample = new (std::nothrow) Sample(this);
        if (!sample) return E_OUTOFMEMORY;
        m_all.push_back(sample);
        m_free.push_back(sample);
    }
    m_committed = true;
    return S_OK;
}

STDMETHODIMP CPacketAllocator::Decommit() {
    std::lock_guard lock(m_mutex);
    if (!m_committed) return S_OK;
    m_committed = false;
    // Wakes every thread blocked in GetBuffer, which then returns VFW_E_NOT_COMMITTED instead of
    // waiting for a sample it may no longer have.
    m_sampleFree.notify_all();
    FreeSamplesIfIdle();
    return S_OK;
}

STDMETHODIMP CPacketAllocator::GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* /*pStartTime*/,
                                         REFERENCE_TIME* /*pEndTime*/, DWORD dwFlags) {
    if (ppBuffer == nullptr) return E_POINTER;
    *ppBuffer = nullptr;
    Sample* sample = nullptr;
    {
        std::unique_lock lock(m_mutex);
        while (m_committed && m_free.empty()) {
            if (dwFlags & AM_GBF_NOWAIT) return VFW_E_TIMEOUT;
            m_sampleFree.wait(lock);
        }
        if (!m_committed) return VFW_E_NOT_COMMITTED;
        sample = m_free.back();
        m_free.pop_back();
        ++m_outstanding;
    }
    // Each sample out holds the allocator, so that it can always come back.
    NonDelegatingAddRef();
    sample->ResetProperties();
    sample->AddRef();
    *ppBuffer = sample;
    return S_OK;
}

STDMETHODIMP CPacketAllocator::ReleaseBuffer(IMediaSample* pBuffer) {
    if (pBuffer == nullptr) return E_POINTER;
    auto* sample = static_cast<Sample*>(pBuffer);
    // The packet is taken out before the sample joins the free list, because from then on another
    // thread's GetBuffer may lend the sample again.
    m_pool->Give(sample->TakePacket());
    {
        std::lock_guard lock(m_mutex);
        m_free.push_back(sample);
        --m_outstanding;
        m_sampleFree.notify_one();
        // The last sample back after a Decommit deletes them all, this one included, so `sample`
        // must not be touched afterwards.
        if (!m_committed) FreeSamplesIfIdle();
    }
    // Gives up the reference GetBuffer took. It may be the last one and destroy the allocator with
    // its mutex, so the lock has to be released first.
    NonDelegatingRelease();
    return S_OK;
}

HRESULT CPacketAllocator::Carry(IMediaSample* pSample, std::vector<int16_t>&& samples) {
    if (pSample == nullptr) return E_POINTER;
    // The cast is unchecked: the sample must come from an allocator of this class.
    return static_cast<Sample*>(pSample)->Carry(std::move(samples));
}

// Every sample is in m_all whether free or out, so deleting through that list alone frees each one
// exactly once.
void CPacketAllocator::FreeSamplesIfIdle() {
    if (m_outstanding > 0) return;
    for (Sample* sample : m_all) delete sample;
    m_all.clear();
    m_free.clear();
}
