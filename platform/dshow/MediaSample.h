// Media samples in memory and the allocator that owns them. A sample goes back to its
// allocator's free list when its last reference is released; GetBuffer waits for a free
// sample and fails once the allocator is decommitted.
#pragma once

#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/com/Unknown.h"
#include "platform/dshow/PinInterfaces.h"

class CMediaSample : public IMediaSample {
  public:
    // A sample over a buffer it does not own; pAllocator gets it back on the last Release.
    CMediaSample(LPCTSTR pName, IMemAllocator* pAllocator, HRESULT* phr, BYTE* pBuffer = nullptr,
                 LONG length = 0);
    virtual ~CMediaSample();
    CMediaSample(const CMediaSample&) = delete;
    CMediaSample& operator=(const CMediaSample&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP GetPointer(BYTE** ppBuffer) override;
    STDMETHODIMP_(LONG) GetSize() override;
    STDMETHODIMP GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) override;
    STDMETHODIMP SetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) override;
    STDMETHODIMP IsSyncPoint() override;
    STDMETHODIMP SetSyncPoint(BOOL bIsSyncPoint) override;
    STDMETHODIMP IsPreroll() override;
    STDMETHODIMP SetPreroll(BOOL bIsPreroll) override;
    STDMETHODIMP_(LONG) GetActualDataLength() override;
    // VFW_E_BUFFER_OVERFLOW beyond the buffer's size.
    STDMETHODIMP SetActualDataLength(LONG length) override;
    STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** ppMediaType) override;
    STDMETHODIMP SetMediaType(AM_MEDIA_TYPE* pMediaType) override;
    STDMETHODIMP IsDiscontinuity() override;
    STDMETHODIMP SetDiscontinuity(BOOL bDiscontinuity) override;
    STDMETHODIMP GetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) override;
    STDMETHODIMP SetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) override;

    // Points the sample at another buffer (the allocator's business).
    HRESULT SetPointer(BYTE* ptr, LONG cBytes);
    // Forgets times, flags, type and length before the sample is handed out again.
    void ResetProperties();

  protected:
    enum Flags : DWORD {
        kSyncPoint = 0x1,
        kPreroll = 0x2,
        kDiscontinuity = 0x4,
        kTypeChanged = 0x8,
        kTimeValid = 0x10,
        kStopValid = 0x100,
        kMediaTimeValid = 0x20,
    };
    DWORD m_dwFlags = 0;
    BYTE* m_pBuffer;
    LONG m_lActual = 0;
    LONG m_cbBuffer;
    IMemAllocator* m_pAllocator;
    REFERENCE_TIME m_Start = 0;
    REFERENCE_TIME m_End = 0;
    LONGLONG m_MediaStart = 0;
    LONG m_MediaEnd = 0;  // relative to m_MediaStart, as in the base classes
    AM_MEDIA_TYPE* m_pMediaType = nullptr;
    std::atomic<LONG> m_cRef{0};
};

// An allocator of cBuffers samples of cbBuffer bytes each (prefix and alignment honoured).
class CMemAllocator : public CUnknown, public IMemAllocator {
  public:
    CMemAllocator(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr);
    ~CMemAllocator() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // VFW_E_ALREADY_COMMITTED while committed, VFW_E_BUFFERS_OUTSTANDING while samples are out.
    STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* pRequest,
                               ALLOCATOR_PROPERTIES* pActual) override;
    STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* pProps) override;
    // Allocates the buffers; VFW_E_SIZENOTSET before SetProperties.
    STDMETHODIMP Commit() override;
    // Wakes every waiting GetBuffer; the memory goes when all samples are back.
    STDMETHODIMP Decommit() override;
    // Waits for a free sample (unless AM_GBF_NOWAIT: VFW_E_TIMEOUT); VFW_E_NOT_COMMITTED
    // when the allocator is not committed. The sample comes with one reference.
    STDMETHODIMP GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStartTime,
                           REFERENCE_TIME* pEndTime, DWORD dwFlags) override;
    STDMETHODIMP ReleaseBuffer(IMediaSample* pBuffer) override;

    // How many GetBuffer calls are blocked waiting for a free sample: lets a test act only
    // once a caller really waits.
    LONG WaitingGetBuffers();

  private:
    void FreeMemoryIfIdle();  // with m_mutex held

    std::mutex m_mutex;
    std::condition_variable m_sampleFree;
    std::vector<CMediaSample*> m_free;
    std::vector<CMediaSample*> m_all;
    std::vector<BYTE> m_memory;
    ALLOCATOR_PROPERTIES m_props{0, 0, 1, 0};
    bool m_propertiesSet = false;
    bool m_committed = false;
    LONG m_outstanding = 0;
    LONG m_waiting = 0;
};

// A new memory allocator, with one reference.
HRESULT CreateMemoryAllocator(IMemAllocator** ppAllocator);
