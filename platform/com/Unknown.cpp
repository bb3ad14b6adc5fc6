#include "platform/com/Unknown.h"

#include <mutex>
#include <unordered_set>

#include "platform/ModuleAddress.h"

namespace {

std::atomic<LONG> g_objectsActive{0};

// The live CUnknown objects, so that a module can tell whether any of its classes' objects
// is alive.
struct LiveObjects {
    std::mutex mutex;
    std::unordered_set<const CUnknown*> objects;
};

LiveObjects& Live() {
    static LiveObjects* live = new LiveObjects;  // objects may outlive static destruction
    return *live;
}

}  // namespace

CBaseObject::CBaseObject(LPCTSTR /*pName*/) : m_pName(nullptr) { ++g_objectsActive; }

CBaseObject::~CBaseObject() { --g_objectsActive; }

LONG CBaseObject::ObjectsActive() { return g_objectsActive; }

CUnknown::CUnknown(LPCTSTR pName, LPUNKNOWN pUnk)
    : CBaseObject(pName), m_pUnknown(pUnk != nullptr ? pUnk : &m_ownUnknown) {
    LiveObjects& live = Live();
    std::lock_guard lock(live.mutex);
    live.objects.insert(this);
}

CUnknown::CUnknown(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* /*phr*/) : CUnknown(pName, pUnk) {}

CUnknown::~CUnknown() {
    LiveObjects& live = Live();
    std::lock_guard lock(live.mutex);
    live.objects.erase(this);
}

bool ObjectsActiveInModule(const void* moduleBase) {
    LiveObjects& live = Live();
    std::lock_guard lock(live.mutex);
    for (const CUnknown* object : live.objects) {
        // A constructed object's first word is its class's virtual table pointer.
        const void* vtable = *reinterpret_cast<const void* const*>(
            static_cast<const INonDelegatingUnknown*>(object));
        if (ModuleBaseOfAddress(vtable) == moduleBase) return true;
    }
    return false;
}

STDMETHODIMP CUnknown::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IUnknown) return GetInterface(&m_ownUnknown, ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CUnknown::NonDelegatingAddRef() { return static_cast<ULONG>(++m_cRef); }

STDMETHODIMP_(ULONG) CUnknown::NonDelegatingRelease() {
    const LONG remaining = --m_cRef;
    if (remaining == 0) {
        // An object may AddRef and Release itself while it is being destroyed; the count
        // must not reach zero a second time.
        m_cRef = 1;
        delete this;
        return 0;
    }
    return static_cast<ULONG>(remaining);
}

HRESULT GetInterface(LPUNKNOWN pUnk, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = pUnk;
    pUnk->AddRef();
    return S_OK;
}

HRESULT GetInterface(PNDUNKNOWN pUnk, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    // The non-delegating identity handed out as IUnknown is the object's own IUnknown face.
    return pUnk->NonDelegatingQueryInterface(IID_IUnknown, ppv);
}
