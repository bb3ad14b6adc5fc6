// The analyser as a DirectShow filter: the base filter's state machine with one input pin.
#pragma once

#include "platform/dshow/DShow.h"

class CMusicAnalyser;

class CMusicAnalyserFilter : public CBaseFilter {
  public:
    CMusicAnalyserFilter(CMusicAnalyser* pAnalyser, LPUNKNOWN pUnk, CCritSec* pLock);

    int GetPinCount() override;
    CBasePin* GetPin(int n) override;

  private:
    CMusicAnalyser* m_pAnalyser;
};
