// The filter-side interfaces: IPersist, IMediaFilter, IBaseFilter, pin enumeration,
// IFilterGraph, IReferenceClock, IAMovieSetup, the event sink with its event codes and the
// application's side of the graph's events (IMediaEvent).
#pragma once

#ifdef _WIN32
#error "the stand-in's header in a Windows build: platform/win32/include must come first"
#endif

#include "platform/com/Unknown.h"
#include "platform/dshow/ErrorCodes.h"
#include "platform/dshow/MediaType.h"

// Only pointers to these two are needed before their definitions, so a declaration is enough.
struct IPin;
struct IFilterGraph;

// QueryInterface tells interfaces apart by comparing these values, so each must stay unique and
// the same in all code that asks for it.
DEFINE_GUID(IID_IPersist, 0x0000010C, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
            0x46);
DEFINE_GUID(IID_IMediaFilter, 0x56A86899, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7,
            0x70);
DEFINE_GUID(IID_IBaseFilter, 0x56A86895, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7,
            0x70);
DEFINE_GUID(IID_IEnumPins, 0x56A86892, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7,
            0x70);
DEFINE_GUID(IID_IEnumFilters, 0x56A86893, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7,
            0x70);
DEFINE_GUID(IID_IFilterGraph, 0x56A8689F, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7,
            0x70);
DEFINE_GUID(IID_IReferenceClock, 0x56A86897, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B,
            0xA7, 0x70);
DEFINE_GUID(IID_IAMovieSetup, 0xA3D8CEC0, 0x7E5A, 0x11CF, 0xBB, 0xC5, 0x00, 0x80, 0x5F, 0x6C, 0xEF,
            0x20);
DEFINE_GUID(IID_IMediaEventSink, 0x56A868A2, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B,
            0xA7, 0x70);
DEFINE_GUID(IID_IMediaEvent, 0x56A868B6, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7,
            0x70);

// Stopped is zero, so a zeroed state reads as stopped. CFilterGraph::Run takes a stopped graph
// through paused before running.
typedef enum _FilterState { State_Stopped = 0, State_Paused = 1, State_Running = 2 } FILTER_STATE;

// Counts characters with the terminating null, which leaves 127 for the name itself.
constexpr int MAX_FILTER_NAME = 128;
// Filled by IBaseFilter::QueryFilterInfo; the caller must release pGraph when it is not null.
typedef struct _FilterInfo {
    WCHAR achName[MAX_FILTER_NAME];
    IFilterGraph* pGraph;  // with a reference added, or null
} FILTER_INFO;

struct IPersist : public IUnknown {
    STDMETHOD(GetClassID)(CLSID* pClassID) = 0;
};

// The handles are integers as wide as a pointer, so a pointer can be carried in one without loss.
typedef LONG_PTR HEVENT;
typedef LONG_PTR HSEMAPHORE;
typedef uintptr_t DWORD_PTR;

// Times are REFERENCE_TIME, in units of 100 nanoseconds: one second is 10,000,000.
struct IReferenceClock : public IUnknown {
    STDMETHOD(GetTime)(REFERENCE_TIME* pTime) = 0;
    // Asks for one signal of hEvent when the clock reaches baseTime + streamTime. The cookie
    // identifies the request for Unadvise.
    STDMETHOD(AdviseTime)
    (REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT hEvent,
     DWORD_PTR* pdwAdviseCookie) = 0;
    // Releases the semaphore once each period from startTime on, until Unadvise is called with the
    // cookie.
    STDMETHOD(AdvisePeriodic)
    (REFERENCE_TIME startTime, REFERENCE_TIME periodTime, HSEMAPHORE hSemaphore,
     DWORD_PTR* pdwAdviseCookie) = 0;
    STDMETHOD(Unadvise)(DWORD_PTR dwAdviseCookie) = 0;
};

// The state changes CFilterGraph makes on its filters. A filter may return S_FALSE from Pause
// while the change is still under way; that is a success code, and GetState can then wait for the
// change to finish.
struct IMediaFilter : public IPersist {
    STDMETHOD(Stop)() = 0;
    STDMETHOD(Pause)() = 0;
    // tStart is the clock time at which stream time is zero, so stream time is clock time minus
    // tStart: with tStart 50,000,000 and the clock at 70,000,000 it is 20,000,000, or two seconds.
    STDMETHOD(Run)(REFERENCE_TIME tStart) = 0;
    STDMETHOD(GetState)(DWORD dwMilliSecsTimeout, FILTER_STATE* State) = 0;
    STDMETHOD(SetSyncSource)(IReferenceClock* pClock) = 0;
    STDMETHOD(GetSyncSource)(IReferenceClock** pClock) = 0;
};

struct IEnumPins : public IUnknown {
    // S_OK means that all cPins pins were delivered; fewer give S_FALSE with the number in
    // pcFetched. Each pin comes with a reference that the caller releases.
    STDMETHOD(Next)(ULONG cPins, IPin** ppPins, ULONG* pcFetched) = 0;
    STDMETHOD(Skip)(ULONG cPins) = 0;
    STDMETHOD(Reset)() = 0;
    STDMETHOD(Clone)(IEnumPins** ppEnum) = 0;
};

struct IBaseFilter : public IMediaFilter {
    STDMETHOD(EnumPins)(IEnumPins** ppEnum) = 0;
    STDMETHOD(FindPin)(LPCWSTR Id, IPin** ppPin) = 0;
    STDMETHOD(QueryFilterInfo)(FILTER_INFO* pInfo) = 0;
    // A null pGraph takes the filter out of its graph. The filter keeps the graph pointer without
    // a reference, as a counted one would make a cycle, so it must forget the pointer on null.
    STDMETHOD(JoinFilterGraph)(IFilterGraph* pGraph, LPCWSTR pName) = 0;
    // The string is allocated with the task allocator and the caller frees it with CoTaskMemFree.
    STDMETHOD(QueryVendorInfo)(LPWSTR* pVendorInfo) = 0;
};

struct IEnumFilters : public IUnknown {
    STDMETHOD(Next)(ULONG cFilters, IBaseFilter** ppFilter, ULONG* pcFetched) = 0;
    STDMETHOD(Skip)(ULONG cFilters) = 0;
    STDMETHOD(Reset)() = 0;
    STDMETHOD(Clone)(IEnumFilters** ppEnum) = 0;
};

struct IFilterGraph : public IUnknown {
    STDMETHOD(AddFilter)(IBaseFilter* pFilter, LPCWSTR pName) = 0;
    STDMETHOD(RemoveFilter)(IBaseFilter* pFilter) = 0;
    STDMETHOD(EnumFilters)(IEnumFilters** ppEnum) = 0;
    STDMETHOD(FindFilterByName)(LPCWSTR pName, IBaseFilter** ppFilter) = 0;
    // ppinOut must be the output pin. A null pmt leaves the choice of media type to the two pins.
    STDMETHOD(ConnectDirect)(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt) = 0;
    STDMETHOD(Reconnect)(IPin* ppin) = 0;
    STDMETHOD(Disconnect)(IPin* ppin) = 0;
    STDMETHOD(SetDefaultSyncSource)() = 0;
};

struct IAMovieSetup : public IUnknown {
    STDMETHOD(Register)() = 0;
    STDMETHOD(Unregister)() = 0;
};

// Events a filter sends to its graph. EC_COMPLETE: (HRESULT status, IBaseFilter* sender);
// EC_ERRORABORT: (HRESULT error, 0); EC_USERABORT: (0, 0).
constexpr LONG EC_COMPLETE = 0x01;
constexpr LONG EC_USERABORT = 0x02;
constexpr LONG EC_ERRORABORT = 0x03;
constexpr LONG EC_TIME = 0x04;
constexpr LONG EC_REPAINT = 0x05;
constexpr LONG EC_STREAM_ERROR_STOPPED = 0x06;
constexpr LONG EC_STREAM_ERROR_STILLPLAYING = 0x07;
constexpr LONG EC_ERROR_STILLPLAYING = 0x08;

// The way from a filter back to its graph. The parameters are pointer-sized because some events
// carry an interface pointer, such as the sender of EC_COMPLETE.
struct IMediaEventSink : public IUnknown {
    STDMETHOD(Notify)(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) = 0;
};

// The graph's events as the application reads them. On Windows an IDispatch; the stand-in
// has no automation, so it derives from IUnknown alone.
typedef LONG_PTR OAEVENT;
struct IMediaEvent : public IUnknown {
    STDMETHOD(GetEventHandle)(OAEVENT* hEvent) = 0;
    // Takes the oldest event off the queue. The caller passes the same code and parameters to
    // FreeEventParams afterwards, since a parameter may hold a reference or allocated memory.
    STDMETHOD(GetEvent)(LONG* lEventCode, LONG_PTR* lParam1, LONG_PTR* lParam2, LONG msTimeout) = 0;
    STDMETHOD(WaitForCompletion)(LONG msTimeout, LONG* pEvCode) = 0;
    STDMETHOD(CancelDefaultHandling)(LONG lEvCode) = 0;
    STDMETHOD(RestoreDefaultHandling)(LONG lEvCode) = 0;
    STDMETHOD(FreeEventParams)(LONG lEvCode, LONG_PTR lParam1, LONG_PTR lParam2) = 0;
};
