// Class objects: IClassFactory, the factory templates a module lists in g_Templates[], and
// the base classes' class factory that creates objects through a template.
#pragma once

#include "platform/com/Unknown.h"
#include "platform/dshow/Setup.h"

#ifndef _WIN32  // the system declares IClassFactory on Windows
DEFINE_GUID(IID_IClassFactory, 0x00000001, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
            0x46);

struct IClassFactory : public IUnknown {
    STDMETHOD(CreateInstance)(LPUNKNOWN pUnkOuter, REFIID riid, void** ppvObject) = 0;
    STDMETHOD(LockServer)(BOOL fLock) = 0;
};
typedef IClassFactory* LPCLASSFACTORY;
#endif

// Creates one object; reports failure through phr (the factory then discards the object).
typedef CUnknown* (*LPFNNewCOMObject)(LPUNKNOWN pUnkOuter, HRESULT* phr);
// Called with TRUE when the module is loaded and FALSE when it is unloaded.
typedef void (*LPFNInitRoutine)(BOOL bLoading, const CLSID* rclsid);

class CFactoryTemplate {
  public:
    const WCHAR* m_Name;
    const CLSID* m_ClsID;
    LPFNNewCOMObject m_lpfnNew;
    LPFNInitRoutine m_lpfnInit;
    const AMOVIESETUP_FILTER* m_pAMovieSetup_Filter;

    BOOL IsClassID(REFCLSID rclsid) const { return IsEqualCLSID(*m_ClsID, rclsid); }
    CUnknown* CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) const { return m_lpfnNew(pUnk, phr); }
};

// Creates objects of one template's class. A failed creation (null, or a failure in the
// out-value) is discarded and its HRESULT returned; aggregation asks for IUnknown only.
class CClassFactory : public IClassFactory, public CBaseObject {
  public:
    explicit CClassFactory(const CFactoryTemplate* pTemplate);
    virtual ~CClassFactory() = default;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP CreateInstance(LPUNKNOWN pUnkOuter, REFIID riid, void** ppv) override;
    STDMETHODIMP LockServer(BOOL fLock) override;

    // Whether any client holds a LockServer lock on a class factory in this process (a
    // module's DllCanUnloadNow counts its own).
    static BOOL IsLocked();

  private:
    const CFactoryTemplate* const m_pTemplate;
    std::atomic<ULONG> m_cRef{0};
};

// The module's table of templates, defined by every module as on Windows:
//   CFactoryTemplate g_Templates[] = {{L"Name", &CLSID_X, CX::CreateInstance, nullptr, &sudX}};
//   int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);
// Hidden visibility: each module's code sees its own table, never another module's.
extern TAVLO_MODULE_PRIVATE CFactoryTemplate g_Templates[];
extern TAVLO_MODULE_PRIVATE int g_cTemplates;
