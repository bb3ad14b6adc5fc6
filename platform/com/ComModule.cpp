/*
 * Loads server modules with dlopen, reaches their class objects and decides when they may go.
 * Creation by CLSID runs from the registry record through the module check to a process-wide
 * table, which loads a module on first use, and from there to the module's DllGetClassObject and
 * its factory. A module still busy when its ComModule is destroyed stays mapped as an orphan until
 * CoFreeUnusedLibraries asks it again. One mutex guards both the table and the orphans.
 */
#include "platform/com/ComModule.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <vector>

#include "platform/com/ElfExtents.h"
#include "platform/com/FilterRegistry.h"
#include "platform/com/NamedModuleCheck.h"

namespace fs = std::filesystem;

ComModule::ComModule(void* handle, fs::path path, LPFNGETCLASSOBJECT getClassObject,
                     LPFNCANUNLOADNOW canUnloadNow)
    : m_handle(handle),
      m_path(std::move(path)),
      m_getClassObject(getClassObject),
      m_canUnloadNow(canUnloadNow) {}

std::unique_ptr<ComModule> ComModule::Load(const fs::path& path, HRESULT* phr, std::string* error) {
    auto fail = [&](HRESULT hr, const char* message) {
        *phr = hr;
        // dlerror() may return null, which a std::string cannot be assigned from.
        if (error != nullptr) *error = message != nullptr ? message : "";
        return nullptr;
    };
    // A file cut short would be mapped as its headers say and die of SIGBUS in the loader.
    std::string why;
    if (!ElfExtentsInsideFile(path, &why)) {
        const std::string message = path.string() + ": " + why;
        return fail(CO_E_DLLNOTFOUND, message.c_str());
    }
    // RTLD_NOW makes unresolved symbols fail here and not at some later call. RTLD_LOCAL keeps the
    // module's symbols from being used to resolve those of modules loaded after it.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return fail(CO_E_DLLNOTFOUND, dlerror());
    auto getClassObject = reinterpret_cast<LPFNGETCLASSOBJECT>(dlsym(handle, "DllGetClassObject"));
    auto canUnloadNow = reinterpret_cast<LPFNCANUNLOADNOW>(dlsym(handle, "DllCanUnloadNow"));
    if (getClassObject == nullptr || canUnloadNow == nullptr) {
        std::string message = path.string() + ": DllGetClassObject or DllCanUnloadNow missing";
        dlclose(handle);
        return fail(CO_E_ERRORINDLL, message.c_str());
    }
    *phr = S_OK;
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<ComModule>(new ComModule(handle, path, getClassObject, canUnloadNow));
}

HRESULT ComModule::GetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) const {
    if (ppv == nullptr) return E_POINTER;
    return m_getClassObject(rclsid, riid, ppv);
}

HRESULT ComModule::CreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, REFIID riid,
                                  void** ppv) const {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    IClassFactory* factory = nullptr;
    HRESULT hr = GetClassObject(rclsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    hr = factory->CreateInstance(pUnkOuter, riid, ppv);
    // Released only after the creation, so that a live factory keeps DllCanUnloadNow from
    // answering S_OK in the meantime.
    factory->Release();
    return hr;
}

HRESULT ComModule::CanUnloadNow() const { return m_canUnloadNow(); }

void* ComModule::GetProcAddress(const char* name) const { return dlsym(m_handle, name); }

namespace {

// The modules loaded on behalf of callers that keep no ComModule, and the modules whose
// holder went while their objects were still in use.
struct ModuleTable {
    // What is left of a ComModule after its destructor: enough to ask the module again and to
    // close it.
    struct Orphan {
        void* handle;
        LPFNCANUNLOADNOW canUnloadNow;
    };
    std::mutex mutex;
    // Keyed by the resolved path, so that two spellings of one file share an entry.
    std::map<fs::path, std::unique_ptr<ComModule>> modules;
    std::vector<Orphan> orphans;
};

ModuleTable& Modules() {
    static ModuleTable* table = new ModuleTable;  // never destroyed: modules outlive statics
    return *table;
}

}  // namespace

ComModule::~ComModule() {
    if (CanUnloadNow() == S_OK) {
        dlclose(m_handle);
        return;
    }
    ModuleTable& table = Modules();
    std::lock_guard lock(table.mutex);
    table.orphans.push_back({m_handle, m_canUnloadNow});
}

HRESULT CoGetClassObjectFromModule(const fs::path& path, REFCLSID rclsid, REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    ModuleTable& table = Modules();
    // Held over the lookup, the load and the call into the module, so that two threads cannot both
    // load it and CoFreeUnusedLibraries cannot unload it between these steps.
    std::lock_guard lock(table.mutex);
    std::error_code ec;
    fs::path key = fs::weakly_canonical(path, ec);
    if (ec) key = path;
    auto it = table.modules.find(key);
    if (it == table.modules.end()) {
        HRESULT hr = S_OK;
        std::unique_ptr<ComModule> module = ComModule::Load(path, &hr);
        // A failed load leaves no entry, so the next call tries again.
        if (!module) return hr;
        it = table.modules.emplace(key, std::move(module)).first;
    }
    return it->second->GetClassObject(rclsid, riid, ppv);
}

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD /*dwClsContext*/, LPVOID /*pvReserved*/,
                         REFIID riid, LPVOID* ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    const std::optional<RegisteredClass> record = FindRegisteredClass(rclsid);
    if (!record) return REGDB_E_CLASSNOTREG;
    fs::path module;
    std::string why;
    // The path loaded below is the one the check fills in, not the one written in the record.
    if (!CheckNamedModule(record->modulePath, &module, &why)) return E_ACCESSDENIED;
    return CoGetClassObjectFromModule(module, rclsid, riid, ppv);
}

HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid,
                         LPVOID* ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    IClassFactory* factory = nullptr;
    HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory,
                                  reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    hr = factory->CreateInstance(pUnkOuter, riid, ppv);
    factory->Release();
    return hr;
}

void CoFreeUnusedLibraries() {
    ModuleTable& table = Modules();
    std::lock_guard lock(table.mutex);
    std::erase_if(table.orphans, [](const ModuleTable::Orphan& orphan) {
        // canUnloadNow is code inside the module, so it must not be called after dlclose;
        // returning true drops the entry along with the handle.
        if (orphan.canUnloadNow() != S_OK) return false;
        dlclose(orphan.handle);
        return true;
    });
    for (auto it = table.modules.begin(); it != table.modules.end();) {
        // Asked before erasing, because the destructor of a busy module would try to take the
        // mutex already held here.
        if (it->second->CanUnloadNow() == S_OK) {
            it = table.modules.erase(it);  // the destructor unloads it
        } else {
            ++it;
        }
    }
}
