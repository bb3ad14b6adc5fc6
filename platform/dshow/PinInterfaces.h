// The pin-side interfaces: IPin and its media type enumeration, the memory transport
// (IMemInputPin, IMemAllocator, IMediaSample) and quality control.
#pragma once

#ifdef _WIN32
#error "the stand-in's header in a Windows build: platform/win32/include must come first"
#endif

#include "platform/dshow/FilterInterfaces.h"

// Interfaces are found by comparing these values whole, as CMediaSample::QueryInterface does with
// IID_IMediaSample. With one digit changed, a caller using DirectShow's number would get
// E_NOINTERFACE.
DEFINE_GUID(IID_IPin, 0x56A86891, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
DEFINE_GUID(IID_IEnumMediaTypes, 0x89C31040, 0x846B, 0x11CE, 0x97, 0xD3, 0x00, 0xAA, 0x00, 0x55,
            0x59, 0x5A);
DEFINE_GUID(IID_IMemInputPin, 0x56A8689D, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7,
            0x70);
DEFINE_GUID(IID_IMemAllocator, 0x56A8689C, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7,
            0x70);
DEFINE_GUID(IID_IMediaSample, 0x56A8689A, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7,
            0x70);
DEFINE_GUID(IID_IQualityControl, 0x56A868A5, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B,
            0xA7, 0x70);

typedef enum _PinDirection { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 } PIN_DIRECTION;

// Counts the terminating null, which leaves 127 characters for the name itself.
constexpr int MAX_PIN_NAME = 128;
typedef struct _PinInfo {
    IBaseFilter* pFilter;  // with a reference added
    PIN_DIRECTION dir;
    WCHAR achName[MAX_PIN_NAME];
} PIN_INFO;

// An enumerator keeps its own position, so two users who must not disturb each other need one
// each; Clone gives a second at the same position.
struct IEnumMediaTypes : public IUnknown {
    // Each type handed out is allocated with CoTaskMemAlloc; free it with DeleteMediaType.
    STDMETHOD(Next)(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched) = 0;
    STDMETHOD(Skip)(ULONG cMediaTypes) = 0;
    STDMETHOD(Reset)() = 0;
    STDMETHOD(Clone)(IEnumMediaTypes** ppEnum) = 0;
};

struct IPin : public IUnknown {
    STDMETHOD(Connect)(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) = 0;
    // Called by the pin that is connecting, from within its Connect, and not by the application.
    STDMETHOD(ReceiveConnection)(IPin* pConnector, const AM_MEDIA_TYPE* pmt) = 0;
    STDMETHOD(Disconnect)() = 0;
    STDMETHOD(ConnectedTo)(IPin** pPin) = 0;
    // Fills a structure that the caller provides, so its contents are freed with FreeMediaType.
    // DeleteMediaType would free the structure too.
    STDMETHOD(ConnectionMediaType)(AM_MEDIA_TYPE* pmt) = 0;
    STDMETHOD(QueryPinInfo)(PIN_INFO* pInfo) = 0;
    STDMETHOD(QueryDirection)(PIN_DIRECTION* pPinDir) = 0;
    // The string is allocated with the task allocator, and the caller frees it with CoTaskMemFree.
    STDMETHOD(QueryId)(LPWSTR* Id) = 0;
    // A refusal may come as S_FALSE, which SUCCEEDED accepts, so compare the result with S_OK.
    STDMETHOD(QueryAccept)(const AM_MEDIA_TYPE* pmt) = 0;
    STDMETHOD(EnumMediaTypes)(IEnumMediaTypes** ppEnum) = 0;
    STDMETHOD(QueryInternalConnections)(IPin** apPin, ULONG* nPin) = 0;
    // Travels in order with the samples, after the last of them.
    STDMETHOD(EndOfStream)() = 0;
    // Unlike EndOfStream, this must get through while the streaming thread is blocked, for it is
    // what frees that thread. Samples are refused from here until EndFlush.
    STDMETHOD(BeginFlush)() = 0;
    STDMETHOD(EndFlush)() = 0;
    STDMETHOD(NewSegment)(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) = 0;
};

struct IMediaSample : public IUnknown {
    STDMETHOD(GetPointer)(BYTE** ppBuffer) = 0;
    STDMETHOD_(LONG, GetSize)() = 0;
    // S_OK with both times; VFW_S_NO_STOP_TIME with the start only (the stop is start + 1);
    // VFW_E_SAMPLE_TIME_NOT_SET when the sample has no times.
    STDMETHOD(GetTime)(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) = 0;
    // Null start: the sample has no times; null end: the start only.
    STDMETHOD(SetTime)(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) = 0;
    // The yes-or-no questions here answer S_OK or S_FALSE. Both pass SUCCEEDED, so test for S_OK.
    STDMETHOD(IsSyncPoint)() = 0;
    STDMETHOD(SetSyncPoint)(BOOL bIsSyncPoint) = 0;
    STDMETHOD(IsPreroll)() = 0;
    STDMETHOD(SetPreroll)(BOOL bIsPreroll) = 0;
    // The bytes that hold data, as opposed to GetSize, which is the room in the buffer.
    STDMETHOD_(LONG, GetActualDataLength)() = 0;
    STDMETHOD(SetActualDataLength)(LONG length) = 0;
    // S_FALSE and null when the type is the connection's (unchanged).
    STDMETHOD(GetMediaType)(AM_MEDIA_TYPE** ppMediaType) = 0;
    STDMETHOD(SetMediaType)(AM_MEDIA_TYPE* pMediaType) = 0;
    STDMETHOD(IsDiscontinuity)() = 0;
    STDMETHOD(SetDiscontinuity)(BOOL bDiscontinuity) = 0;
    STDMETHOD(GetMediaTime)(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) = 0;
    STDMETHOD(SetMediaTime)(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) = 0;
};

constexpr HRESULT VFW_E_SAMPLE_TIME_NOT_SET = MAKE_HRESULT_CODE(0x80040249u);
constexpr HRESULT VFW_E_MEDIA_TIME_NOT_SET = MAKE_HRESULT_CODE(0x80040251u);

// Serves both as the request and as the answer of SetProperties. cbBuffer does not include the
// prefix: in CMemAllocator a slot takes cbBuffer + cbPrefix bytes.
typedef struct _AllocatorProperties {
    LONG cBuffers;
    LONG cbBuffer;
    LONG cbAlign;
    LONG cbPrefix;
} ALLOCATOR_PROPERTIES;

// GetBuffer flags.
constexpr DWORD AM_GBF_PREVFRAMESKIPPED = 1;
constexpr DWORD AM_GBF_NOTASYNCPOINT = 2;
// The flags are single bits and can be combined; this is the one that CMemAllocator::GetBuffer
// acts on.
constexpr DWORD AM_GBF_NOWAIT = 4;

// The order of use is SetProperties, Commit, GetBuffer as often as needed, then Decommit.
struct IMemAllocator : public IUnknown {
    STDMETHOD(SetProperties)(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) = 0;
    STDMETHOD(GetProperties)(ALLOCATOR_PROPERTIES* pProps) = 0;
    STDMETHOD(Commit)() = 0;
    STDMETHOD(Decommit)() = 0;
    STDMETHOD(GetBuffer)
    (IMediaSample** ppBuffer, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime,
     DWORD dwFlags) = 0;
    // Reached through a sample's last Release. Code that holds a sample calls Release on it and
    // not this, or the sample would go back while still referenced.
    STDMETHOD(ReleaseBuffer)(IMediaSample* pBuffer) = 0;
};

// The output pin settles the allocator before streaming: it may ask for the input pin's own and
// its requirements, then announces the choice with NotifyAllocator. Samples follow through
// Receive.
struct IMemInputPin : public IUnknown {
    STDMETHOD(GetAllocator)(IMemAllocator** ppAllocator) = 0;
    STDMETHOD(NotifyAllocator)(IMemAllocator* pAllocator, BOOL bReadOnly) = 0;
    STDMETHOD(GetAllocatorRequirements)(ALLOCATOR_PROPERTIES* pProps) = 0;
    // The reference stays the caller's, so a receiver that keeps the sample after returning must
    // add its own.
    STDMETHOD(Receive)(IMediaSample* pSample) = 0;
    // nSamplesProcessed tells the caller how far the batch got when the receiver stops partway.
    STDMETHOD(ReceiveMultiple)(IMediaSample** pSamples, LONG nSamples, LONG* nSamplesProcessed) = 0;
    STDMETHOD(ReceiveCanBlock)() = 0;
};

typedef enum tagQualityMessageType { Famine = 0, Flood = 1 } QualityMessageType;
// Late is a signed distance, negative when the sample came early.
typedef struct tagQuality {
    QualityMessageType Type;
    LONG Proportion;
    REFERENCE_TIME Late;
    REFERENCE_TIME TimeStamp;
} Quality;

struct IQualityControl : public IUnknown {
    // Quality messages run against the data, from the renderer upstream; pSelf is the filter that
    // sends the message.
    STDMETHOD(Notify)(IBaseFilter* pSelf, Quality q) = 0;
    STDMETHOD(SetSink)(IQualityControl* piqc) = 0;
};
