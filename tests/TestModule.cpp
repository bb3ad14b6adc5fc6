// A tiny in-process server for the module tests: one filter class with setup data and one
// plain class, the four exports and the version information of a self-registering module.
#include "TestModuleInterface.h"
#include "platform/com/ComServer.h"
#include "platform/com/VersionInfo.h"
#include "platform/dshow/MediaType.h"

TAVLO_VERSION_INFO("OLESelfRegister", "AM20");
TAVLO_VERSION_INFO("ActiveMovie", "Filter dll");

namespace {

class CTestCounter : public CUnknown, public ITestCounter {
  public:
    CTestCounter(LPUNKNOWN pUnk, HRESULT* phr) : CUnknown(nullptr, pUnk, phr) {}

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_ITestCounter) return GetInterface(static_cast<ITestCounter*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }
    STDMETHODIMP Increment(LONG* pValue) override {
        if (pValue == nullptr) return E_POINTER;
        *pValue = ++m_value;
        return S_OK;
    }

    static CUnknown* CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
        return new CTestCounter(pUnk, phr);
    }

  private:
    LONG m_value = 0;
};

// The init routine's calls, for the test that the module's loading runs it.
int g_initLoads = 0;
int g_initUnloads = 0;
const CLSID* g_initClass = nullptr;

void InitCounter(BOOL bLoading, const CLSID* rclsid) {
    ++(bLoading ? g_initLoads : g_initUnloads);
    g_initClass = rclsid;
}

const AMOVIESETUP_MEDIATYPE sudPinTypes[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_NULL},
                                             {&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM}};
const AMOVIESETUP_PIN sudPins[] = {
    {L"Input", FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, L"Output", 2, sudPinTypes}};
const AMOVIESETUP_FILTER sudTestCounter = {&CLSID_TestCounter, L"Tavlo Test Counter",
                                           MERIT_DO_NOT_USE, 1, sudPins};

}  // namespace

CFactoryTemplate g_Templates[] = {
    {L"Tavlo Test Counter", &CLSID_TestCounter, CTestCounter::CreateInstance, InitCounter,
     &sudTestCounter},
    {L"Tavlo Test Plain Class", &CLSID_TestPlainClass, CTestCounter::CreateInstance, nullptr,
     nullptr},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

STDAPI DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }
STDAPI DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }

// How often the init routine ran for loading and for unloading, and for which class.
extern "C" __attribute__((visibility("default"))) void TavloTestModuleInitCalls(int* loads,
                                                                                int* unloads,
                                                                                GUID* clsid) {
    *loads = g_initLoads;
    *unloads = g_initUnloads;
    *clsid = g_initClass != nullptr ? *g_initClass : GUID_NULL;
}
