/*
 * Lays out one zero-filled memory block as a row of equally spaced sample buffers. FitProperties
 * first grows the buffer size so that prefix plus buffer fills whole alignment units, and Alloc
 * then steps through the block by that sum.
 */
#include "platform/dshow/MemAllocator.h"

#include <cstdint>
#include <new>

#include "platform/dshow/MediaSample.h"

CMemAllocator::CMemAllocator(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* /*phr*/)
    : CBaseAllocator(pName, pUnk) {}

HRESULT CMemAllocator::FitProperties(ALLOCATOR_PROPERTIES& props) {
    const LONG whole = props.cbBuffer + props.cbPrefix;
    // Rounds up to a multiple of cbAlign: 1000 bytes with a prefix of 10 and alignment 16 give
    // 1010, padded to 1024, so cbBuffer becomes 1014.
    const LONG padded = (whole + props.cbAlign - 1) / props.cbAlign * props.cbAlign;
    props.cbBuffer = padded - props.cbPrefix;
    return S_OK;
}

HRESULT CMemAllocator::Alloc() {
    const size_t stride = static_cast<size_t>(m_props.cbBuffer + m_props.cbPrefix);
    try {
        // The extra cbAlign bytes leave room to move the base up to an aligned address, which
        // takes at most cbAlign - 1.
        m_memory.assign(
            stride * static_cast<size_t>(m_props.cBuffers) + static_cast<size_t>(m_props.cbAlign),
            0);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    BYTE* base = m_memory.data();
    const auto misalignment = reinterpret_cast<uintptr_t>(base) % m_props.cbAlign;
    if (misalignment != 0) base += m_props.cbAlign - misalignment;
    for (LONG i = 0; i < m_props.cBuffers; ++i) {
        // The sample's pointer lies past the prefix, so it is the prefix that starts aligned.
        BYTE* buffer = base + stride * static_cast<size_t>(i) + m_props.cbPrefix;
        auto* sample =
            new (std::nothrow) CMediaSample(nullptr, this, nullptr, buffer, m_props.cbBuffer);
        if (sample == nullptr) return E_OUTOFMEMORY;
        AddSample(sample);
    }
    return S_OK;
}

void CMemAllocator::FreeMemory() {
    m_memory.clear();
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
    allocator->NonDelegatingAddRef();
    *ppAllocator = allocator;
    return S_OK;
}
