#include "filter/MusicAnalyserSetup.h"

#include "filter/IMediaAnalyser.h"
#include "platform/dshow/MediaType.h"

namespace {

const AMOVIESETUP_MEDIATYPE sudInputPinTypes = {&MEDIATYPE_Audio, &MEDIASUBTYPE_NULL};

const AMOVIESETUP_PIN sudInputPin = {
    L"Input",     // name
    FALSE,        // rendered
    FALSE,        // output
    FALSE,        // zero instances allowed
    FALSE,        // many instances allowed
    &CLSID_NULL,  // connects to filter
    L"Output",    // connects to pin
    1,            // media types
    &sudInputPinTypes,
};

}  // namespace

// Merit "do not use": automatic graph building never picks the analyser by itself.
const AMOVIESETUP_FILTER sudMusicAnalyser = {
    &CLSID_MusicAnalyser, L"Tavlo Music Analyser", MERIT_DO_NOT_USE, 1, &sudInputPin,
};
