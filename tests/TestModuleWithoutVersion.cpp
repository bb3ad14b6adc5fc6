// A module with the registration exports but no version information: the registration
// tool must refuse it without loading it.
#include <cstdio>

#include "platform/com/ComServer.h"

CFactoryTemplate g_Templates[1] = {};
int g_cTemplates = 0;

STDAPI DllRegisterServer() {
    std::fputs("DllRegisterServer of the module without version information ran\n", stderr);
    return S_OK;
}
STDAPI DllUnregisterServer() { return S_OK; }
