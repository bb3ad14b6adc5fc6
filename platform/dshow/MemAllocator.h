// The base classes' memory allocator: cBuffers samples of cbBuffer bytes each in one block,
// every buffer (with its prefix) starting on an aligned address.
#pragma once

#include <vector>

#include "platform/dshow/BaseAllocator.h"

class CMemAllocator : public CBaseAllocator {
  public:
    CMemAllocator(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr);

  protected:
    // Rounds cbBuffer up so that the next buffer's prefix starts aligned.
    HRESULT FitProperties(ALLOCATOR_PROPERTIES& props) override;
    HRESULT Alloc() override;
    void FreeMemory() override;

  private:
    std::vector<BYTE> m_memory;
};

// A new memory allocator, with one reference.
HRESULT CreateMemoryAllocator(IMemAllocator** ppAllocator);
