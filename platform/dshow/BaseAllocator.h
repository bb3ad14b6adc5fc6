// What every allocator of the base classes shares: the properties, Commit and Decommit, and
// the free list that GetBuffer takes samples from and the samples' last Release gives them
// back to. A sample out holds the allocator, so that it can always come back; GetBuffer waits
// for a free sample and fails once the allocator is decommitted; the samples (and whatever
// memory a derived allocator gave them) go when every one is back after Decommit.
#pragma once

#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/com/Unknown.h"
#include "platform/dshow/PinInterfaces.h"

class CMediaSample;

class CBaseAllocator : public CUnknown, public IMemAllocator {
  public:
    CBaseAllocator(LPCTSTR pName, LPUNKNOWN pUnk);
    ~CBaseAllocator() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // VFW_E_ALREADY_COMMITTED while committed, VFW_E_BUFFERS_OUTSTANDING while samples are
    // out, E_INVALIDARG for a negative value, VFW_E_BADALIGN for an alignment that is not a
    // power of two (0 means none asked for), then what FitProperties says.
    STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* pRequest,
                               ALLOCATOR_PROPERTIES* pActual) override;
    STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* pProps) override;
    // Makes the samples (Alloc) unless those of an earlier commit are still there;
    // VFW_E_SIZENOTSET before SetProperties or for no buffers or none of any size.
    STDMETHODIMP Commit() override;
    // Wakes every waiting GetBuffer; the samples go when all of them are back.
    STDMETHODIMP Decommit() override;
    // Waits for a free sample (unless AM_GBF_NOWAIT: VFW_E_TIMEOUT); VFW_E_NOT_COMMITTED
    // when the allocator is not committed. The sample comes with one reference.
    STDMETHODIMP GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStartTime,
                           REFERENCE_TIME* pEndTime, DWORD dwFlags) override;
    STDMETHODIMP ReleaseBuffer(IMediaSample* pBuffer) override;

    // How many GetBuffer calls are blocked waiting for a free sample: lets a test act only
    // once a caller really waits.
    LONG WaitingGetBuffers();

  protected:
    // With the lock held: refuses (VFW_E_BADALIGN, ...) or adjusts properties that passed
    // the common checks (the alignment already at least 1). The default takes them.
    virtual HRESULT FitProperties(ALLOCATOR_PROPERTIES& props);
    // With the lock held and no sample made: makes m_props.cBuffers samples, each given to
    // AddSample. On failure the samples made so far are deleted and FreeMemory called.
    virtual HRESULT Alloc() = 0;
    // With the lock held, after the samples were deleted: frees what Alloc made for them.
    virtual void FreeMemory() {}
    // Without the lock, as a sample comes back and before it is free again.
    virtual void Reclaim(CMediaSample* /*pSample*/) {}

    void AddSample(CMediaSample* pSample);

    ALLOCATOR_PROPERTIES m_props{0, 0, 1, 0};

  private:
    void FreeSamples();        // with m_mutex held
    void FreeSamplesIfIdle();  // with m_mutex held

    std::mutex m_mutex;
    std::condition_variable m_sampleFree;
    std::vector<CMediaSample*> m_free;
    std::vector<CMediaSample*> m_all;
    bool m_propertiesSet = false;
    bool m_committed = false;
    LONG m_outstanding = 0;
    LONG m_waiting = 0;
};
