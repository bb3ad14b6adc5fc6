// A source filter with one output pin "Output" that offers one PCM type and delivers what
// the test pushes, on the calling thread (which thereby plays the graph's streaming thread).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/dshow/DShow.h"

// A 16-bit PCM media type; formatLength below 18 cuts the WAVEFORMATEX short.
CMediaType PcmMediaType(WORD nChannels, DWORD nSamplesPerSec, WORD wBitsPerSample = 16,
                        ULONG formatLength = sizeof(WAVEFORMATEX));

class PcmPushSource : public CBaseFilter {
  public:
    // Created with one reference, which the creator releases.
    static PcmPushSource* Create(const CMediaType& type, LONG maxSampleBytes);

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;
    IPin* OutputPin() { return &m_pin; }

    // Delivers one sample holding these little-endian 16-bit values with these times;
    // returns the input pin's answer.
    HRESULT Push(const std::vector<int16_t>& values, REFERENCE_TIME start, REFERENCE_TIME stop);
    HRESULT PushEndOfStream();

  private:
    class Pin : public CBaseOutputPin {
      public:
        Pin(PcmPushSource* pFilter, CCritSec* pLock, HRESULT* phr);
        HRESULT CheckMediaType(const CMediaType* pmt) override;
        HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
        HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) override;

      private:
        PcmPushSource* m_pSource;
    };

    PcmPushSource(const CMediaType& type, LONG maxSampleBytes, HRESULT* phr);

    CCritSec m_lock;
    CMediaType m_type;
    LONG m_maxSampleBytes;
    Pin m_pin;
};
