// The class objects of an in-process server, compiled into each module (object library
// `comserver`) over the module's own g_Templates[], on both targets: DllGetClassObject,
// DllCanUnloadNow and the templates' init routines. Registration is per target
// (ComServer.cpp here, win32/ComServer.cpp on Windows).
#include <new>

#include "platform/ModuleAddress.h"
#include "platform/com/ComServer.h"

namespace {

void CallInitRoutines(BOOL bLoading) {
    for (int i = 0; i < g_cTemplates; ++i) {
        if (g_Templates[i].m_lpfnInit != nullptr) {
            g_Templates[i].m_lpfnInit(bLoading, g_Templates[i].m_ClsID);
        }
    }
}

// This module's class factories and their server locks: a factory holds a template of
// this module, so the module stays while one exists.
std::atomic<LONG> g_moduleFactories{0};
std::atomic<LONG> g_moduleLocks{0};

class CModuleClassFactory final : public CClassFactory {
  public:
    explicit CModuleClassFactory(const CFactoryTemplate* pTemplate) : CClassFactory(pTemplate) {
        ++g_moduleFactories;
    }
    ~CModuleClassFactory() override { --g_moduleFactories; }
    STDMETHODIMP LockServer(BOOL fLock) override {
        if (fLock) {
            ++g_moduleLocks;
        } else {
            --g_moduleLocks;
        }
        return CClassFactory::LockServer(fLock);
    }
};

// The module's table is constant data, ready before any constructor of the module runs.
[[gnu::constructor]] void OnModuleLoad() { CallInitRoutines(TRUE); }
[[gnu::destructor]] void OnModuleUnload() { CallInitRoutines(FALSE); }

}  // namespace

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
    for (int i = 0; i < g_cTemplates; ++i) {
        if (!g_Templates[i].IsClassID(rclsid)) continue;
        auto* factory = new (std::nothrow) CModuleClassFactory(&g_Templates[i]);
        if (factory == nullptr) return E_OUTOFMEMORY;
        factory->AddRef();
        *ppv = static_cast<IClassFactory*>(factory);
        return S_OK;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow() {
    if (g_moduleLocks > 0 || g_moduleFactories > 0) return S_FALSE;
    const void* base = ModuleBaseOfAddress(reinterpret_cast<const void*>(&DllCanUnloadNow));
    // Where the module cannot be located, it must not go.
    if (base == nullptr || ObjectsActiveInModule(base)) return S_FALSE;
    return S_OK;
}
