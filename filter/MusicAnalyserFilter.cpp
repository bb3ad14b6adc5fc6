/*
 * Sets up the base filter with the caller's lock and the analyser's class identifier, and fixes
 * its pin count.
 */
#include "filter/MusicAnalyserFilter.h"

#include "filter/IMediaAnalyser.h"

CMusicAnalyserFilter::CMusicAnalyserFilter(CMusicAnalyser* pAnalyser, LPUNKNOWN pUnk,
                                           CCritSec* pLock)
    : CBaseFilter(nullptr, pUnk, pLock, CLSID_MusicAnalyser), m_pAnalyser(pAnalyser) {}

// Must agree with GetPin: a count of 1 makes 0 the sole valid index.
int CMusicAnalyserFilter::GetPinCount() { return 1; }
