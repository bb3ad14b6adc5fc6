// Loading an in-process server module by path and reaching its class objects, the way
// CoGetClassObject reaches an in-process server's DllGetClassObject.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/com/ComServer.h"

// One loaded module. The destructor unloads the module when its DllCanUnloadNow answers
// S_OK; a module whose objects are still in use stays loaded until CoFreeUnusedLibraries
// finds that it can go, as on Windows.
class ComModule {
  public:
    // Loads the module and resolves DllGetClassObject and DllCanUnloadNow. On failure returns
    // null with *phr set (CO_E_DLLNOTFOUND when the module cannot be loaded, CO_E_ERRORINDLL
    // when an export is missing) and, if error is given, the loader's message in it.
    static std::unique_ptr<ComModule> Load(const std::filesystem::path& path, HRESULT* phr,
                                           std::string* error = nullptr);
    ~ComModule();
    ComModule(const ComModule&) = delete;
    ComModule& operator=(const ComModule&) = delete;

    HRESULT GetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) const;
    // Gets the class object and creates one object through it.
    HRESULT CreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, REFIID riid, void** ppv) const;
    HRESULT CanUnloadNow() const;
    // Any other export (DllRegisterServer, ...), or null.
    void* GetProcAddress(const char* name) const;
    const std::filesystem::path& Path() const { return m_path; }

  private:
    ComModule(void* handle, std::filesystem::path path, LPFNGETCLASSOBJECT getClassObject,
              LPFNCANUNLOADNOW canUnloadNow);

    void* m_handle;
    std::filesystem::path m_path;
    LPFNGETCLASSOBJECT m_getClassObject;
    LPFNCANUNLOADNOW m_canUnloadNow;
};

// Class object access for callers that do not keep a ComModule: the module is loaded once
// per process and kept in a process-wide table until CoFreeUnusedLibraries finds that it
// can be unloaded.
HRESULT CoGetClassObjectFromModule(const std::filesystem::path& path, REFCLSID rclsid, REFIID riid,
                                   void** ppv);

// Context flags of CoCreateInstance; only in-process servers exist here.
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC = 0x3;
constexpr DWORD CLSCTX_ALL = 0x17;

// Creates an object of a class registered in the filter registry (FilterRegistry.h):
// REGDB_E_CLASSNOTREG when the class has no record (or none that can be trusted),
// E_ACCESSDENIED when the record's module is refused by CheckNamedModule (NamedModuleCheck.h).
HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID pvReserved, REFIID riid,
                         LPVOID* ppv);
HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid,
                         LPVOID* ppv);
// Unloads the modules of the process-wide table, and those left by a ComModule while in use,
// whose DllCanUnloadNow answers S_OK.
void CoFreeUnusedLibraries();
