// IUnknown and the base classes' reference-counted object with aggregation: CUnknown keeps
// the count of a non-delegating identity and hands every IUnknown call of the interfaces
// it implements to its owner (the outer object when aggregated, itself otherwise).
#pragma once

#include <atomic>

#include "platform/com/Guid.h"

#ifdef _WIN32
// IUnknown, its identifier and the method declaration macros are the system's. The
// module's exports are listed in its .def file.
#include <objbase.h>
#include <unknwn.h>
#define TAVLO_MODULE_PRIVATE
#else
// Calling conventions are the platform's default here.
#define STDMETHODCALLTYPE
#define STDAPICALLTYPE
#define STDMETHOD(method) virtual HRESULT STDMETHODCALLTYPE method
#define STDMETHOD_(type, method) virtual type STDMETHODCALLTYPE method
#define STDMETHODIMP HRESULT STDMETHODCALLTYPE
#define STDMETHODIMP_(type) type STDMETHODCALLTYPE
#define PURE = 0
#define DECLSPEC_NOVTABLE
// A module's exported entry point: C linkage, visible outside the shared object.
#define STDAPI extern "C" __attribute__((visibility("default"))) HRESULT STDAPICALLTYPE
#define STDAPI_(type) extern "C" __attribute__((visibility("default"))) type STDAPICALLTYPE

// Module-private: a symbol of one shared object, never bound to another's. (A DLL exports
// only what its .def file lists, so this needs no attribute there.)
#define TAVLO_MODULE_PRIVATE __attribute__((visibility("hidden")))

DEFINE_GUID(IID_IUnknown, 0x00000000, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
            0x46);

// COM interfaces have no virtual destructor: objects are released, never deleted through them.
struct IUnknown {
    STDMETHOD(QueryInterface)(REFIID riid, void** ppvObject) = 0;
    STDMETHOD_(ULONG, AddRef)() = 0;
    STDMETHOD_(ULONG, Release)() = 0;

  protected:
    ~IUnknown() = default;
};
typedef IUnknown* LPUNKNOWN;
#endif  // _WIN32

// Object names are debugging aids only; like a release build, they are not kept.
#define NAME(x) (static_cast<LPCTSTR>(nullptr))

// The identity of an object that may be aggregated: its own reference count and interface
// table, which the owner reaches while everyone else reaches the owner's.
struct INonDelegatingUnknown {
    STDMETHOD(NonDelegatingQueryInterface)(REFIID riid, void** ppv) = 0;
    STDMETHOD_(ULONG, NonDelegatingAddRef)() = 0;
    STDMETHOD_(ULONG, NonDelegatingRelease)() = 0;

  protected:
    ~INonDelegatingUnknown() = default;
};
typedef INonDelegatingUnknown* PNDUNKNOWN;

// Counts the base classes' objects alive in the process, so that a module knows when it
// may be unloaded.
class CBaseObject {
  public:
    explicit CBaseObject(LPCTSTR pName);
    CBaseObject(const CBaseObject&) = delete;
    CBaseObject& operator=(const CBaseObject&) = delete;
    ~CBaseObject();
    static LONG ObjectsActive();

  protected:
    LPCTSTR m_pName;  // never kept (see NAME); always null
};

class CUnknown : public INonDelegatingUnknown, public CBaseObject {
  public:
    CUnknown(LPCTSTR pName, LPUNKNOWN pUnk);
    CUnknown(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr);
    virtual ~CUnknown();

    // Where IUnknown calls of the object's interfaces go: the outer object or this one.
    LPUNKNOWN GetOwner() const { return m_pUnknown; }

    // Knows IUnknown only; derived classes add their interfaces and fall back to this.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) NonDelegatingAddRef() override;
    // Deletes the object when the count reaches zero.
    STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

  protected:
    std::atomic<LONG> m_cRef{0};

  private:
    // The object's own IUnknown face: forwards to the non-delegating methods.
    class OwnUnknown final : public IUnknown {
      public:
        explicit OwnUnknown(CUnknown* object) : m_object(object) {}
        STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
            return m_object->NonDelegatingQueryInterface(riid, ppv);
        }
        STDMETHODIMP_(ULONG) AddRef() override { return m_object->NonDelegatingAddRef(); }
        STDMETHODIMP_(ULONG) Release() override { return m_object->NonDelegatingRelease(); }

      private:
        CUnknown* m_object;
    };

    OwnUnknown m_ownUnknown{this};
    const LPUNKNOWN m_pUnknown;
};

// The IUnknown methods of a class that implements interfaces on a CUnknown: all three go
// to the owner.
#define DECLARE_IUNKNOWN                                                    \
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {         \
        return GetOwner()->QueryInterface(riid, ppv);                       \
    }                                                                       \
    STDMETHODIMP_(ULONG) AddRef() override { return GetOwner()->AddRef(); } \
    STDMETHODIMP_(ULONG) Release() override { return GetOwner()->Release(); }

// Whether an object is alive whose class is defined in the shared object loaded at
// moduleBase (its virtual table lies there): what keeps a module from being unloaded.
bool ObjectsActiveInModule(const void* moduleBase);

// Hands out an interface with a reference added (through the interface, so to its owner).
HRESULT GetInterface(LPUNKNOWN pUnk, void** ppv);
// The same for the non-delegating identity of an inner object (IUnknown of an aggregate).
HRESULT GetInterface(PNDUNKNOWN pUnk, void** ppv);

// Releases an interface pointer and sets it to null; does nothing for null.
template <class T>
void SafeRelease(T*& p) {
    if (p) {
        p->Release();
        p = nullptr;
    }
}
