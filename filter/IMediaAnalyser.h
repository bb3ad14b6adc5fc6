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
//                     IFileSinkFilter, IMediaAnalyser, IMediaAnalyserLoudness,
//                     IMediaPosition, IMediaSeeking)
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
//   IMediaAnalyserLoudness::SetLoudnessScale (see below)
//     S_OK, E_INVALIDARG, VFW_E_WRONG_STATE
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

// {EE9C63C5-7227-4D2F-9D24-4F1A063EB48D}
DEFINE_GUID(IID_IMediaAnalyserLoudness, 0xEE9C63C5, 0x7227, 0x4D2F, 0x9D, 0x24, 0x4F, 0x1A, 0x06,
            0x3E, 0xB4, 0x8D);

// The scales of the loudness curve: the rank of each point within the song (0 quietest,
// 1 loudest, evenly spaced), or its decibels mapped so that the median point gets 0.5 and
// the loudest 1 (more than one median-to-loudest span below the median is 0).
enum TavloLoudnessScale : int32_t {
    TAVLO_LOUDNESS_RANK = 0,
    TAVLO_LOUDNESS_DECIBEL = 1,
};

// The loudness scale, chosen by the host for one analyser object. Without a choice the
// analysis asks, at the end of each stream, whether the switch file
// "C:\TavloDebug\DecibelLoudnessNormalization.txt" exists (decibel while it does, rank
// otherwise); with one, it uses the choice and never asks (a decibel curve still announces
// itself in the debug log while "C:\TavloDebug\" exists). Objects are independent: analysers
// in one process may run at once with different scales.
struct IMediaAnalyserLoudness : public IUnknown {
    // Chooses the scale for this object's stream. May be called from any thread, any number
    // of times, from the object's creation until its stream ends; the last choice made
    // before the end of the stream is the one used. It waits while the pin is taking a
    // sample or running the end-of-stream analysis.
    //   S_OK               the scale is held and will be used
    //   E_INVALIDARG       not one of the TavloLoudnessScale values (judged first, at any
    //                      time); the choice held before (or none) stays
    //   VFW_E_WRONG_STATE  the stream has ended (its analysis has run, or is running, with
    //                      what was held then); nothing changes
    STDMETHOD(SetLoudnessScale)(int32_t scale) PURE;

  protected:
    ~IMediaAnalyserLoudness() = default;
};
