/*
 * Gives the base filter its class identifier and a single pin, number 0, which the analyser object
 * owns; any other number gets null.
 */
#include "filter/MusicAnalyserFilter.h"

#include "filter/MusicAnalyser.h"
#include "filter/MusicAnalyserInputPin.h"

CMusicAnalyserFilter::CMusicAnalyserFilter(CMusicAnalyser* pAnalyser, LPUNKNOWN pUnk,
                                           CCritSec* pLock)
    : CBaseFilter(nullptr, pUnk, pLock, CLSID_MusicAnalyser), m_pAnalyser(pAnalyser) {}

int CMusicAnalyserFilter::GetPinCount() { return 1; }

CBasePin* CMusicAnalyserFilter::GetPin(int n) { return 0 == n ? m_pAnalyser->InputPin() : nullptr; }
