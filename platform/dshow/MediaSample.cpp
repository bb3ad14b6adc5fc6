/*
 * Hands out a fixed set of media buffers and takes them back for reuse. CMemAllocator::Commit cuts
 * one memory block into slots and wraps each in a CMediaSample; GetBuffer pops a free sample, and
 * the last Release of that sample returns it through ReleaseBuffer, which wakes a waiting
 * GetBuffer. SetProperties must come before the first Commit, and after Decommit the memory stays
 * until no sample is out. The allocator's m_mutex guards its lists, flags and counts; a sample's
 * own fields have no lock apart from the atomic reference count.
 */
#include "platform/dshow/MediaSample.h"

#include <new>

#include "platform/dshow/ErrorCodes.h"

CMediaSample::CMediaSample(LPCTSTR /*pName*/, IMemAllocator* pAllocator, HRESULT* phr,
                           BYTE* pBuffer, LONG length)
    : m_pBuffer(pBuffer), m_cbBuffer(length), m_pAllocator(pAllocator) {
    // A negative length is reported only through phr; the object is constructed all the same.
    if (length < 0 && phr != nullptr) *phr = VFW_E_BUFFER_OVERFLOW;
}

CMediaSample::~CMediaSample() { DeleteMediaType(m_pMediaType); }

STDMETHODIMP CMediaSample::QueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IMediaSample) return E_NOINTERFACE;
    *ppv = static_cast<IMediaSample*>(this);
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) CMediaSample::AddRef() { return static_cast<ULONG>(++m_cRef); }

STDMETHODIMP_(ULONG) CMediaSample::Release() {
    // The count is kept in a local because the sample may be reused by another thread, or deleted,
    // as soon as ReleaseBuffer has it. No member may be read after that call.
    const LONG remaining = --m_cRef;
    if (remaining == 0) {
        if (m_pAllocator != nullptr) {
            m_pAllocator->ReleaseBuffer(this);
        } else {
            delete this;
        }
    }
    return static_cast<ULONG>(remaining);
}

STDMETHODIMP CMediaSample::GetPointer(BYTE** ppBuffer) {
    if (ppBuffer == nullptr) return E_POINTER;
    *ppBuffer = m_pBuffer;
    return S_OK;
}

STDMETHODIMP_(LONG) CMediaSample::GetSize() { return m_cbBuffer; }

STDMETHODIMP CMediaSample::GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) {
    if (!(m_dwFlags & kTimeValid)) return VFW_E_SAMPLE_TIME_NOT_SET;
    if (pTimeStart == nullptr || pTimeEnd == nullptr) return E_POINTER;
    *pTimeStart = m_Start;
    // With a start of 100 and no stop, the caller gets 100 and 101, so the interval is never
    // empty, and a success code that differs from S_OK.
    if (!(m_dwFlags & kStopValid)) {
        *pTimeEnd = m_Start + 1;
        return VFW_S_NO_STOP_TIME;
    }
    *pTimeEnd = m_End;
    return S_OK;
}

STDMETHODIMP CMediaSample::SetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) {
    if (pTimeStart == nullptr) {
        m_dwFlags &= ~(kTimeValid | kStopValid);
        return S_OK;
    }
    m_Start = *pTimeStart;
    m_dwFlags |= kTimeValid;
    if (pTimeEnd == nullptr) {
        // Clears the flag left by an earlier call, so that an old m_End is not paired with the new
        // start.
        m_dwFlags &= ~kStopValid;
    } else {
        m_End = *pTimeEnd;
        m_dwFlags |= kStopValid;
    }
    return S_OK;
}

STDMETHODIMP CMediaSample::IsSyncPoint() { return (m_dwFlags & kSyncPoint) ? S_OK : S_FALSE; }

STDMETHODIMP CMediaSample::SetSyncPoint(BOOL bIsSyncPoint) {
    m_dwFlags = bIsSyncPoint ? (m_dwFlags | kSyncPoint) : (m_dwFlags & ~kSyncPoint);
    return S_OK;
}

STDMETHODIMP CMediaSample::IsPreroll() { return (m_dwFlags & kPreroll) ? S_OK : S_FALSE; }

STDMETHODIMP CMediaSample::SetPreroll(BOOL bIsPreroll) {
    m_dwFlags = bIsPreroll ? (m_dwFlags | kPreroll) : (m_dwFlags & ~kPreroll);
    return S_OK;
}

STDMETHODIMP_(LONG) CMediaSample::GetActualDataLength() { return m_lActual; }

STDMETHODIMP CMediaSample::SetActualDataLength(LONG length) {
    if (length < 0 || length > m_cbBuffer) return VFW_E_BUFFER_OVERFLOW;
    m_lActual = length;
    return S_OK;
}

STDMETHODIMP CMediaSample::GetMediaType(AM_MEDIA_TYPE** ppMediaType) {
    if (ppMediaType == nullptr) return E_POINTER;
    if (!(m_dwFlags & kTypeChanged) || m_pMediaType == nullptr) {
        *ppMediaType = nullptr;
        return S_FALSE;
    }
    *ppMediaType = CreateMediaType(m_pMediaType);
    // The caller owns this copy and frees it with DeleteMediaType; the sample keeps its own.
    return *ppMediaType != nullptr ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CMediaSample::SetMediaType(AM_MEDIA_TYPE* pMediaType) {
    // The old type goes first, so a failed copy leaves the sample with no type of its own, not
    // with the previous one.
    DeleteMediaType(m_pMediaType);
    m_pMediaType = nullptr;
    if (pMediaType == nullptr) {
        m_dwFlags &= ~kTypeChanged;
        return S_OK;
    }
    m_pMediaType = CreateMediaType(pMediaType);
    if (m_pMediaType == nullptr) {
        m_dwFlags &= ~kTypeChanged;
        return E_OUTOFMEMORY;
    }
    m_dwFlags |= kTypeChanged;
    return S_OK;
}

STDMETHODIMP CMediaSample::IsDiscontinuity() {
    return (m_dwFlags & kDiscontinuity) ? S_OK : S_FALSE;
}

STDMETHODIMP CMediaSample::SetDiscontinuity(BOOL bDiscontinuity) {
    m_dwFlags = bDiscontinuity ? (m_dwFlags | kDiscontinuity) : (m_dwFlags & ~kDiscontinuity);
    return S_OK;
}

STDMETHODIMP CMediaSample::GetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) {
    if (!(m_dwFlags & kMediaTimeValid)) return VFW_E_MEDIA_TIME_NOT_SET;
    if (pTimeStart == nullptr || pTimeEnd == nullptr) return E_POINTER;
    *pTimeStart = m_MediaStart;
    *pTimeEnd = m_MediaStart + m_MediaEnd;
    return S_OK;
}

STDMETHODIMP CMediaSample::SetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) {
    if (pTimeStart == nullptr) {
        m_dwFlags &= ~kMediaTimeValid;
        return S_OK;
    }
    if (pTimeEnd == nullptr) return E_POINTER;
    m_MediaStart = *pTimeStart;
    // The end is stored as a distance: 1000 to 1500 keeps 500, and GetMediaTime adds it to the
    // start again. The span therefore has to fit in a LONG.
    m_MediaEnd = static_cast<LONG>(*pTimeEnd - *pTimeStart);
    m_dwFlags |= kMediaTimeValid;
    return S_OK;
}

HRESULT CMediaSample::SetPointer(BYTE* ptr, LONG cBytes) {
    if (cBytes < 0) return VFW_E_BUFFER_OVERFLOW;
    m_pBuffer = ptr;
    m_cbBuffer = cBytes;
    // The whole new buffer counts as data until SetActualDataLength says otherwise.
    m_lActual = cBytes;
    return S_OK;
}

void CMediaSample::ResetProperties() {
    // Clearing the flags is enough to drop the times: the old values stay in their fields, but the
    // getters test the flags first.
    m_dwFlags = 0;
    m_lActual = m_cbBuffer;
    DeleteMediaType(m_pMediaType);
    m_pMediaType = nullptr;
}

CMemAllocator::CMemAllocator(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* /*phr*/)
    : CUnknown(pName, pUnk) {}

CMemAllocator::~CMemAllocator() {
    // A sample handed out by GetBuffer holds a reference to the allocator, so these samples are
    // back by the time the last reference goes.
    for (CMediaSample* sample : m_all) delete sample;
}

STDMETHODIMP CMemAllocator::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IMemAllocator) return GetInterface(static_cast<IMemAllocator*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CMemAllocator::SetProperties(ALLOCATOR_PROPERTIES* pRequest,
                                          ALLOCATOR_PROPERTIES* pActual) {
    if (pRequest == nullptr || pActual == nullptr) return E_POINTER;
    std::lock_guard lock(m_mutex);
    if (m_committed) return VFW_E_ALREADY_COMMITTED;
    // The samples still out point into memory laid out by the present m_props, so the layout must
    // not change under them.
    if (m_outstanding > 0) return VFW_E_BUFFERS_OUTSTANDING;
    if (pRequest->cbAlign < 0 || pRequest->cBuffers < 0 || pRequest->cbBuffer < 0 ||
        pRequest->cbPrefix < 0) {
        return E_INVALIDARG;
    }
    // Alignment must be a power of two; 0 means none asked for.
    const LONG align = pRequest->cbAlign == 0 ? 1 : pRequest->cbAlign;
    // A power of two has a single bit set: 16 & 15 is 0 and passes, while 12 & 11 is 8 and is
    // refused.
    if ((align & (align - 1)) != 0) return VFW_E_BADALIGN;
    m_props = *pRequest;
    m_props.cbAlign = align;
    // Each buffer, with its prefix, starts on an aligned address.
    const LONG whole = m_props.cbBuffer + m_props.cbPrefix;
    // Rounds the slot up to a multiple of the alignment. For 100 bytes, prefix 8 and alignment 16,
    // whole is 108 and padded 112, so cbBuffer becomes 104. Callers must take the size from
    // pActual, since it can exceed the request.
    const LONG padded = (whole + align - 1) / align * align;
    m_props.cbBuffer = padded - m_props.cbPrefix;
    m_propertiesSet = true;
    *pActual = m_props;
    return S_OK;
}

STDMETHODIMP CMemAllocator::GetProperties(ALLOCATOR_PROPERTIES* pProps) {
    if (pProps == nullptr) return E_POINTER;
    std::lock_guard lock(m_mutex);
    *pProps = m_props;
    return S_OK;
}

STDMETHODIMP CMemAllocator::Commit() {
    std::lock_guard lock(m_mutex);
    if (m_committed) return S_OK;
    if (!m_propertiesSet || m_props.cBuffers == 0 || m_props.cbBuffer == 0) {
        return VFW_E_SIZENOTSET;
    }
    // If samples remain from before, they are used again as they are. Their layout still fits,
    // because SetProperties refuses changes while samples are out.
    if (m_all.empty()) {
        // Samples from an earlier commit that were out at Decommit may be outstanding
        // still; their memory stays until they come back (FreeMemoryIfIdle).
        const size_t stride = static_cast<size_t>(m_props.cbBuffer + m_props.cbPrefix);
        try {
            // The extra cbAlign bytes leave room to move the first slot up to an aligned address.
            m_memory.assign(stride * static_cast<size_t>(m_props.cBuffers) +
                                static_cast<size_t>(m_props.cbAlign),
                            0);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        BYTE* base = m_memory.data();
        const auto misalignment = reinterpret_cast<uintptr_t>(base) % m_props.cbAlign;
        // With alignment 16 and an address that leaves remainder 4, the base moves up by 12.
        if (misalignment != 0) base += m_props.cbAlign - misalignment;
        for (LONG i = 0; i < m_props.cBuffers; ++i) {
            // The sample's pointer lies just after the prefix, so it is the prefix that starts
            // aligned. With a stride of 112 and prefix 8, the buffers start at base + 8, base +
            // 120 and so on.
            BYTE* buffer = base + stride * static_cast<size_t>(i) + m_props.cbPrefix;
            auto* sample =
                new (std::nothrow) CMediaSample(nullptr, this, nullptr, buffer, m_props.cbBuffer);
            if (sample == nullptr) {
                // None of these samples has been handed out yet, so they can be deleted directly,
                // without going through Release.
                for (CMediaSample* made : m_all) delete made;
                m_all.clear();
                m_free.clear();
                m_memory.clear();
                return E_OUTOFMEMORY;
            }
            m_all.push_back(sample);
            m_free.push_back(sample);
        }
    }
    m_committed = true;
    return S_OK;
}

STDMETHODIMP CMemAllocator::Decommit() {
    std::lock_guard lock(m_mutex);
    if (!m_committed) return S_OK;
    // Must be cleared before the waiters wake, as their loop in GetBuffer ends on this flag.
    m_committed = false;
    m_sampleFree.notify_all();
    FreeMemoryIfIdle();
    return S_OK;
}

STDMETHODIMP CMemAllocator::GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* /*pStartTime*/,
                                      REFERENCE_TIME* /*pEndTime*/, DWORD dwFlags) {
    if (ppBuffer == nullptr) return E_POINTER;
    *ppBuffer = nullptr;
    CMediaSample* sample = nullptr;
    {
        std::unique_lock lock(m_mutex);
        // Tested again after each wake-up: another caller may have taken the sample, the wake-up
        // may be spurious, or Decommit may have caused it.
        while (m_committed && m_free.empty()) {
            if (dwFlags & AM_GBF_NOWAIT) return VFW_E_TIMEOUT;
            ++m_waiting;
            m_sampleFree.wait(lock);
            --m_waiting;
        }
        if (!m_committed) return VFW_E_NOT_COMMITTED;
        sample = m_free.back();
        m_free.pop_back();
        ++m_outstanding;
    }
    // Each sample out holds the allocator, so that it can always go back.
    AddRef();
    // Needs no lock, since the sample is already off the free list and no other caller can get it.
    sample->ResetProperties();
    sample->AddRef();
    *ppBuffer = sample;
    return S_OK;
}

STDMETHODIMP CMemAllocator::ReleaseBuffer(IMediaSample* pBuffer) {
    if (pBuffer == nullptr) return E_POINTER;
    {
        std::lock_guard lock(m_mutex);
        // The cast is unchecked: pBuffer has to be a sample that this allocator handed out.
        m_free.push_back(static_cast<CMediaSample*>(pBuffer));
        --m_outstanding;
        m_sampleFree.notify_one();
        // If this was the last sample out after a Decommit, it is deleted here along with the
        // others, while its own Release is still on the call stack.
        if (!m_committed) FreeMemoryIfIdle();
    }
    // Drops the reference taken in GetBuffer. It may be the last and destroy the allocator, so it
    // must come after the lock is gone: the guard would otherwise unlock a destroyed mutex.
    Release();
    return S_OK;
}

LONG CMemAllocator::WaitingGetBuffers() {
    std::lock_guard lock(m_mutex);
    return m_waiting;
}

void CMemAllocator::FreeMemoryIfIdle() {
    // Called both by Decommit and by each return after it, so the call that finds no sample out
    // does the freeing.
    if (m_outstanding > 0) return;
    for (CMediaSample* sample : m_all) delete sample;
    m_all.clear();
    m_free.clear();
    m_memory.clear();
    // clear() keeps the vector's capacity; this asks for the block itself to be given back.
    m_memory.shrink_to_fit();
}

HRESULT CreateMemoryAllocator(IMemAllocator** ppAllocator) {
    if (ppAllocator == nullptr) return E_POINTER;
    HRESULT hr = S_OK;
    auto* allocator = new (std::nothrow) CMemAllocator(nullptr, nullptr, &hr);
    if (allocator == nullptr) {
        *ppAllocator = nullptr;
        return E_OUTOFMEMORY;
    }
    // This is the caller's reference; dropping it frees the allocator once no sample is out.
    allocator->NonDelegatingAddRef();
    *ppAllocator = allocator;
    return S_OK;
}
