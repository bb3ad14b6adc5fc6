// The filter module: the factory template table behind DllGetClassObject, the
// self-registration exports and the module's version information.
#include "filter/MusicAnalyser.h"
#include "filter/MusicAnalyserSetup.h"
#include "platform/com/Com.h"

CFactoryTemplate g_Templates[] = {
    {L"Tavlo Music Analyser", &CLSID_MusicAnalyser, CMusicAnalyser::CreateInstance, nullptr,
     &sudMusicAnalyser},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

// On Windows the module's VERSIONINFO resource (musicanalyser.rc) carries these.
#ifndef _WIN32
TAVLO_VERSION_INFO("OLESelfRegister", "AM20");
TAVLO_VERSION_INFO("ActiveMovie", "Filter dll");
#endif

STDAPI DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }

STDAPI DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }
