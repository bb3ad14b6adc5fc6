/*
 * Creates COM objects through a module's templates: the factory calls its template's creation
 * function, then lets the new object's own interface query decide what the client gets. A factory
 * starts with a count of zero, so its creator must query or AddRef it before any Release. Server
 * locks are counted across factories, apart from the lifetime of any single one.
 */
#include "platform/com/ClassFactory.h"

#include <new>

namespace {
std::atomic<LONG> g_serverLocks{0};
}

CClassFactory::CClassFactory(const CFactoryTemplate* pTemplate)
    : CBaseObject(nullptr), m_pTemplate(pTemplate) {}

STDMETHODIMP CClassFactory::QueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
    *ppv = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) CClassFactory::AddRef() { return ++m_cRef; }

STDMETHODIMP_(ULONG) CClassFactory::Release() {
    // Kept in a local because m_cRef is gone once the object has deleted itself.
    const ULONG remaining = --m_cRef;
    if (remaining == 0) delete this;
    return remaining;
}

STDMETHODIMP CClassFactory::CreateInstance(LPUNKNOWN pUnkOuter, REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    // An aggregated object hands its owner its non-delegating IUnknown, nothing else.
    if (pUnkOuter != nullptr && riid != IID_IUnknown) return E_NOINTERFACE;

    HRESULT hr = S_OK;
    CUnknown* pObj = m_pTemplate->CreateInstance(pUnkOuter, &hr);
    // Null with hr still S_OK is reported as E_OUTOFMEMORY, so a missing object never looks like
    // success.
    if (pObj == nullptr) return FAILED(hr) ? hr : E_OUTOFMEMORY;
    if (FAILED(hr)) {
        delete pObj;
        return hr;
    }
    // The query's reference keeps the object; without it the object goes at once.
    pObj->NonDelegatingAddRef();
    hr = pObj->NonDelegatingQueryInterface(riid, ppv);
    pObj->NonDelegatingRelease();
    return hr;
}

STDMETHODIMP CClassFactory::LockServer(BOOL fLock) {
    if (fLock) {
        ++g_serverLocks;
    } else {
        --g_serverLocks;
    }
    return S_OK;
}

BOOL CClassFactory::IsLocked() { return g_serverLocks > 0; }
