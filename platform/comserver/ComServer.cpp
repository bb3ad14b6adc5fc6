// The entry points of an in-process server, compiled into each module (object library
// `comserver`), so that they see the module's own g_Templates[] and path.
#include "platform/com/ComServer.h"

#include <dlfcn.h>

#include <filesystem>
#include <new>

#include "platform/com/FilterRegistry.h"

namespace {

void CallInitRoutines(BOOL bLoading) {
    for (int i = 0; i < g_cTemplates; ++i) {
        if (g_Templates[i].m_lpfnInit != nullptr) {
            g_Templates[i].m_lpfnInit(bLoading, g_Templates[i].m_ClsID);
        }
    }
}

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
        auto* factory = new (std::nothrow) CClassFactory(&g_Templates[i]);
        if (factory == nullptr) return E_OUTOFMEMORY;
        factory->AddRef();
        *ppv = static_cast<IClassFactory*>(factory);
        return S_OK;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow() {
    return CClassFactory::IsLocked() || CBaseObject::ObjectsActive() > 0 ? S_FALSE : S_OK;
}

HRESULT AMovieDllRegisterServer2(BOOL bRegister) {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&AMovieDllRegisterServer2), &info) == 0 ||
        info.dli_fname == nullptr) {
        return E_FAIL;
    }
    std::error_code ec;
    std::filesystem::path modulePath = std::filesystem::absolute(info.dli_fname, ec);
    if (ec) return E_FAIL;
    return RegisterTemplates(modulePath.lexically_normal(), g_Templates, g_cTemplates, bRegister);
}
