// Registration of an in-process server on Windows, compiled into each DLL (object library
// `comserver`) over the DLL's own g_Templates[], as a DirectShow filter is registered: the
// class under HKEY_CLASSES_ROOT, the filter through the system's filter mapper.
#include "platform/com/ComServer.h"

#include <string>
#include <vector>

#include "platform/ModuleAddress.h"
#include "platform/dshow/DirectShowSystem.h"

namespace {

// A function linked into this DLL gives an address inside the DLL's own image. Asking for the
// module by a null name would give the host program instead, and its path would then be registered
// as the server.
HMODULE ThisModule() {
    return static_cast<HMODULE>(
        const_cast<void*>(ModuleBaseOfAddress(reinterpret_cast<const void*>(&DllCanUnloadNow))));
}

// Gives the DLL's full path, or an empty string when the system call fails, which
// AMovieDllRegisterServer2 turns into E_FAIL.
std::wstring ModulePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(ThisModule(), path.data(), DWORD(path.size()));
        if (n == 0) return {};
        // A result equal to the buffer size means the path was cut off, so only a smaller one is
        // accepted. With a path of 300 characters, the first call fills all 260 and returns 260;
        // the buffer grows to 520, the next call returns 300 and the string is trimmed to that.
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// The text form of a GUID is 38 characters with its braces and hyphens; the 39th is the
// terminating null.
std::wstring ClassKey(REFCLSID clsid) {
    WCHAR text[39];
    StringFromGUID2(clsid, text, 39);
    return std::wstring(L"CLSID\\") + text;
}

// A null name sets the key's default value. The size is in bytes and counts the terminating null:
// "Both" is (4 + 1) * 2 = 10 bytes.
HRESULT SetStringValue(HKEY key, const wchar_t* name, const std::wstring& value) {
    const LONG result =
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       DWORD((value.size() + 1) * sizeof(wchar_t)));
    return HRESULT_FROM_WIN32(static_cast<DWORD>(result));
}

// HKEY_CLASSES_ROOT\CLSID\{clsid} = name, with InprocServer32 = path, ThreadingModel Both.
HRESULT RegisterClassKey(const CFactoryTemplate& t, const std::wstring& modulePath) {
    HKEY classKey = nullptr;
    LONG result = RegCreateKeyExW(HKEY_CLASSES_ROOT, ClassKey(*t.m_ClsID).c_str(), 0, nullptr, 0,
                                  KEY_WRITE, nullptr, &classKey, nullptr);
    if (result != ERROR_SUCCESS) return HRESULT_FROM_WIN32(static_cast<DWORD>(result));
    HRESULT hr = SetStringValue(classKey, nullptr, t.m_Name != nullptr ? t.m_Name : L"");
    // Stays null unless the subkey is opened, which is how the cleanup below knows whether there
    // is a second key to close.
    HKEY serverKey = nullptr;
    if (SUCCEEDED(hr)) {
        result = RegCreateKeyExW(classKey, L"InprocServer32", 0, nullptr, 0, KEY_WRITE, nullptr,
                                 &serverKey, nullptr);
        // ERROR_SUCCESS becomes S_OK here, so one hr carries the state through the remaining steps
        // and the first failure skips those after it.
        hr = HRESULT_FROM_WIN32(static_cast<DWORD>(result));
    }
    if (SUCCEEDED(hr)) hr = SetStringValue(serverKey, nullptr, modulePath);
    if (SUCCEEDED(hr)) hr = SetStringValue(serverKey, L"ThreadingModel", L"Both");
    if (serverKey != nullptr) RegCloseKey(serverKey);
    RegCloseKey(classKey);
    return hr;
}

// Deletes the class key with its subkeys, InprocServer32 included. A key that is absent counts as
// success, so unregistering twice works.
HRESULT UnregisterClassKey(REFCLSID clsid) {
    const LONG result = RegDeleteTreeW(HKEY_CLASSES_ROOT, ClassKey(clsid).c_str());
    if (result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND) return S_OK;
    return HRESULT_FROM_WIN32(static_cast<DWORD>(result));
}

// The filter, its merit and pins in the legacy DirectShow filter category. The system's
// pin records have non-constant names, which the mapper only reads.
HRESULT RegisterFilter(IFilterMapper2* mapper, const AMOVIESETUP_FILTER& setup) {
    // The filter record below points into this vector, so it has to live until the mapper call
    // returns.
    std::vector<REGFILTERPINS> pins(setup.nPins);
    for (UINT i = 0; i < setup.nPins; ++i) {
        const AMOVIESETUP_PIN& pin = setup.lpPin[i];
        pins[i].strName = const_cast<LPWSTR>(pin.strName);
        pins[i].bRendered = pin.bRendered;
        pins[i].bOutput = pin.bOutput;
        pins[i].bZero = pin.bZero;
        pins[i].bMany = pin.bMany;
        pins[i].clsConnectsToFilter = pin.clsConnectsToFilter;
        pins[i].strConnectsToPin = const_cast<LPWSTR>(pin.strConnectsToPin);
        pins[i].nMediaTypes = pin.nMediaTypes;
        // Reinterprets the whole array of nMediaTypes records, so both types need the same layout.
        // The static_assert below checks only the size; the order of the fields has to agree as
        // well.
        pins[i].lpMediaType = reinterpret_cast<const REGPINTYPES*>(pin.lpMediaType);
    }
    REGFILTER2 filter{};
    // Version 1 selects the union member with cPins and rgPins; version 2 would make the mapper
    // read the newer pin records.
    filter.dwVersion = 1;
    filter.dwMerit = setup.dwMerit;
    filter.cPins = setup.nPins;
    filter.rgPins = pins.data();
    return mapper->RegisterFilter(*setup.clsID, setup.strName, nullptr,
                                  &CLSID_LegacyAmFilterCategory, nullptr, &filter);
}

HRESULT UnregisterFilter(IFilterMapper2* mapper, REFCLSID clsid) {
    const HRESULT hr = mapper->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, clsid);
    // A filter that is not registered is gone already.
    if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) return S_OK;
    return hr;
}

static_assert(sizeof(AMOVIESETUP_MEDIATYPE) == sizeof(REGPINTYPES));

}  // namespace

// Works through g_Templates and stops at the first failure, returning its code. Registration
// writes the class before the filter, and removal takes the filter out first. RegisterFilter files
// under the setup record's clsID while removal looks up m_ClsID, so the two must name the same
// class.
HRESULT AMovieDllRegisterServer2(BOOL bRegister) {
    const std::wstring modulePath = ModulePath();
    if (modulePath.empty()) return E_FAIL;

    // The filter mapper is a COM object; regsvr32 may or may not have COM started.
    const HRESULT hrInit = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IFilterMapper2* mapper = nullptr;
    // A failed CoInitializeEx does not end the call: COM may already run on this thread in another
    // apartment mode, and the mapper can still be created. If creation fails, the loop is skipped
    // and its error is returned.
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IFilterMapper2, reinterpret_cast<void**>(&mapper));
    for (int i = 0; SUCCEEDED(hr) && i < g_cTemplates; ++i) {
        const CFactoryTemplate& t = g_Templates[i];
        if (bRegister) {
            hr = RegisterClassKey(t, modulePath);
            if (SUCCEEDED(hr) && t.m_pAMovieSetup_Filter != nullptr) {
                hr = RegisterFilter(mapper, *t.m_pAMovieSetup_Filter);
            }
        } else {
            if (t.m_pAMovieSetup_Filter != nullptr) hr = UnregisterFilter(mapper, *t.m_ClsID);
            if (SUCCEEDED(hr)) hr = UnregisterClassKey(*t.m_ClsID);
        }
    }
    // The mapper goes before COM is shut down. CoUninitialize balances only a successful start,
    // and that includes S_FALSE, the answer when COM was already started in the same mode.
    if (mapper != nullptr) mapper->Release();
    if (SUCCEEDED(hrInit)) CoUninitialize();
    return hr;
}
