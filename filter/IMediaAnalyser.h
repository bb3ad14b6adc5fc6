// The music analyser's public face for hosts: its class identifier and its own interface.
// A host creates the analyser through the module's class factory (CLSID_MusicAnalyser),
// gives the data file name through IFileSinkFilter and, if it wants one, the second file
// name through IMediaAnalyser, and may follow the stream's progress through
// IMediaAnalyser::GetLastSampleTimes.
//
// What each call of the analyser's own interfaces returns, and nothing else (IBaseFilter and
// its pin behave as the DirectShow base classes do):
//
//   QueryInterface (any of its interfaces)
//     S_OK            the interface is given (IUnknown, IBaseFilter, IMediaFilter, IPersist,
//                     IFileSinkFilter, IMediaAnalyser, IMediaPosition, IMediaSeeking)
//     E_POINTER       no place for the interface
//     E_NOINTERFACE   an interface the analyser does not have
//     E_OUTOFMEMORY   the position pass-through (IMediaPosition, IMediaSeeking) cannot be
//                     made, or any failure its construction reports
//   IFileSinkFilter::SetFileName, IMediaAnalyser::SetSecondFileName
//     S_OK            the name is held (the media type is ignored)
//     E_POINTER       no name
//     HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE)
//                     longer than MAX_PATH (260) characters, the terminator not counted; the
//                     name held before stays. (A failure code, so that FAILED() sees it.)
//     E_OUTOFMEMORY   the copy cannot be made; no name is held then
//   IFileSinkFilter::GetCurFile
//     S_OK            the name held, as a copy the caller frees with CoTaskMemFree (none when
//                     no name is held or the copy cannot be made); a media type given is
//                     cleared
//     E_POINTER       no place for the name
//   IMediaAnalyser::GetLastSampleTimes
//     S_OK, or E_POINTER when either place is missing
//   IMediaAnalyser::GetDataStoreVersion
//     S_OK, E_POINTER when the place is missing, E_OUTOFMEMORY when the data store cannot
//     be made
//
// The save at the end of the stream reports through the graph's EC_COMPLETE: its status is
// S_OK, or the data store's failure (see filter/HOSTS.md).
#pragma once

#include <cstdint>

#include "platform/com/Unknown.h"

// {58765D78-2274-4909-ABA8-2232DD8F4FF2}
DEFINE_GUID(CLSID_MusicAnalyser, 0x58765D78, 0x2274, 0x4909, 0xAB, 0xA8, 0x22, 0x32, 0xDD, 0x8F,
            0x4F, 0xF2);

// {92BF4CC1-E71F-11D4-B63B-00E0293197BC}
DEFINE_GUID(IID_IMediaAnalyser, 0x92BF4CC1, 0xE71F, 0x11D4, 0xB6, 0x3B, 0x00, 0xE0, 0x29, 0x31,
            0x97, 0xBC);

struct IMediaAnalyser : public IUnknown {
    // Start and stop time (100 ns units) of the last media sample that carried times; both 0
    // before any. Answered at once, also while the end-of-stream analysis runs.
    STDMETHOD(GetLastSampleTimes)(REFERENCE_TIME* pStart, REFERENCE_TIME* pStop) PURE;
    // The name handed to the data store with its output stream when it saves (at most 260
    // characters; a longer name is refused with HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE)
    // and the one held before stays).
    STDMETHOD(SetSecondFileName)(LPCOLESTR pszFileName) PURE;
    // The format version number of the data files the data store writes.
    STDMETHOD(GetDataStoreVersion)(int32_t* pVersion) PURE;

  protected:
    ~IMediaAnalyser() = default;
};
