// A media sample the test fills by hand: its data, its times, and results to fail with.
// It counts how often the pin looked at it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/dshow/DShow.h"

// Everything is public and set directly by the test; the setters in the interface return
// E_NOTIMPL, so code under test that tries to change the sample gets a failure and leaves the
// fields as they were.
class FakeMediaSample : public IMediaSample {
  public:
    std::vector<BYTE> data;
    // Reported by GetActualDataLength, apart from GetSize, which reports data.size(), so a test
    // can claim a length that does not match the buffer.
    LONG actualLength = 0;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    // Returned by GetTime. A success code other than S_OK is passed on with both times filled in;
    // a failure leaves the caller's times untouched.
    HRESULT timeResult = S_OK;
    HRESULT pointerResult = S_OK;
    BYTE* externalData = nullptr;  // handed out instead of data when set
    // Both counters also count calls that fail, because they are raised before the result is
    // checked.
    int getTimeCalls = 0;
    int getPointerCalls = 0;

    // Little-endian 16-bit values, interleaved as given.
    static FakeMediaSample WithSamples(const std::vector<int16_t>& values, REFERENCE_TIME start,
                                       REFERENCE_TIME stop) {
        FakeMediaSample sample;
        sample.data.resize(values.size() * 2);
        for (size_t i = 0; i < values.size(); ++i) {
            // Going through the unsigned type keeps the bit pattern: -2 becomes 0xFFFE and is
            // stored as FE, then FF.
            const auto value = static_cast<uint16_t>(values[i]);
            sample.data[2 * i] = static_cast<BYTE>(value & 0xFF);
            sample.data[2 * i + 1] = static_cast<BYTE>(value >> 8);
        }
        // The length is in bytes: four values give 8.
        sample.actualLength = static_cast<LONG>(sample.data.size());
        sample.start = start;
        sample.stop = stop;
        return sample;
    }

    // Hands out the pointer without counting, in keeping with AddRef and Release, whose fixed
    // results never reach zero and so never delete the object.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown || riid == IID_IMediaSample) {
            *ppv = static_cast<IMediaSample*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Lives on the test's stack.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    // The pointer into data stays valid only while the sample lives and the vector is not resized.
    STDMETHODIMP GetPointer(BYTE** ppBuffer) override {
        ++getPointerCalls;
        if (FAILED(pointerResult)) return pointerResult;
        *ppBuffer = externalData != nullptr ? externalData : data.data();
        return S_OK;
    }
    STDMETHODIMP_(LONG) GetSize() override { return static_cast<LONG>(data.size()); }
    STDMETHODIMP GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) override {
        ++getTimeCalls;
        if (FAILED(timeResult)) return timeResult;
        *pTimeStart = start;
        *pTimeEnd = stop;
        return timeResult;
    }
    STDMETHODIMP SetTime(REFERENCE_TIME*, REFERENCE_TIME*) override { return E_NOTIMPL; }
    STDMETHODIMP IsSyncPoint() override { return S_OK; }
    STDMETHODIMP SetSyncPoint(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP IsPreroll() override { return S_FALSE; }
    STDMETHODIMP SetPreroll(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP_(LONG) GetActualDataLength() override { return actualLength; }
    STDMETHODIMP SetActualDataLength(LONG) override { return E_NOTIMPL; }
    STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** ppMediaType) override {
        *ppMediaType = nullptr;
        return S_FALSE;
    }
    STDMETHODIMP SetMediaType(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP IsDiscontinuity() override { return S_FALSE; }
    STDMETHODIMP SetDiscontinuity(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP GetMediaTime(LONGLONG*, LONGLONG*) override { return VFW_E_MEDIA_TIME_NOT_SET; }
    STDMETHODIMP SetMediaTime(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }
};
