/*
 * Looks up a filter's pin by direction and waits on a graph's event queue for one particular
 * filter to complete. The two functions share no state.
 */
#include "GraphEvents.h"

#include <evcode.h>
#include <vfwmsgs.h>

#include "ComRef.h"

namespace {

// GetEvent waits at most this long per call; the wait goes on until an event ends it.
constexpr long kEventWaitMs = 1000;

void Say(std::string* failure, const char* what) {
    if (failure != nullptr) *failure = what;
}

}  // namespace

HRESULT FindPin(IBaseFilter* filter, PIN_DIRECTION direction, IPin** pin) {
    ComRef<IEnumPins> pins;
    HRESULT hr = filter->EnumPins(pins.Put());
    if (FAILED(hr)) return hr;
    for (;;) {
        ComRef<IPin> candidate;
        if (pins->Next(1, candidate.Put(), nullptr) != S_OK) return VFW_E_NOT_FOUND;
        PIN_DIRECTION d;
        // The caller gets a reference of its own, because candidate releases its one when this
        // pass ends.
        if (SUCCEEDED(candidate->QueryDirection(&d)) && d == direction) {
            *pin = candidate.Get();
            (*pin)->AddRef();
            return S_OK;
        }
    }
}

HRESULT WaitForAnalyser(IMediaEvent* events, IBaseFilter* analyser, std::string* failure) {
    for (;;) {
        long code = 0;
        LONG_PTR param1 = 0;
        LONG_PTR param2 = 0;
        const HRESULT hr = events->GetEvent(&code, &param1, &param2, kEventWaitMs);
        if (hr == E_ABORT) continue;  // nothing yet
        if (FAILED(hr)) {
            Say(failure, "the graph's events cannot be read");
            return hr;
        }
        // Freed straight away, so that every path below is covered. The filter pointer in param2
        // is afterwards compared but not dereferenced. Another filter's EC_COMPLETE, or the
        // graph's own with param2 0, is passed over.
        events->FreeEventParams(code, param1, param2);
        const auto status = static_cast<HRESULT>(param1);
        if (code == EC_COMPLETE && reinterpret_cast<IBaseFilter*>(param2) == analyser) {
            if (FAILED(status)) Say(failure, "the data file was not saved");
            return status;
        }
        if (code == EC_ERRORABORT || code == EC_STREAM_ERROR_STOPPED) {
            Say(failure, "the stream stopped with an error");
            // A stream that broke off must not read as a success, so a status that is no failure
            // code is replaced by E_FAIL.
            return FAILED(status) ? status : E_FAIL;
        }
        if (code == EC_USERABORT) {
            Say(failure, "the stream was aborted");
            return E_ABORT;
        }
    }
}
