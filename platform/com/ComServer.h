// The entry points of an in-process server module. A module links the object library
// `comserver`, which defines these over the module's g_Templates[] (ClassFactory.h):
//
//   DllGetClassObject, DllCanUnloadNow  exported with C linkage, ready to use;
//   AMovieDllRegisterServer2            for the module's own DllRegisterServer and
//                                       DllUnregisterServer, which it exports itself:
//
//   STDAPI DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }
//   STDAPI DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }
//
// The template's init routines run with TRUE when the module is loaded and with FALSE
// when it is unloaded.
#pragma once

#include "platform/com/ClassFactory.h"

// A class factory for rclsid, for riid IUnknown or IClassFactory.
// CLASS_E_CLASSNOTAVAILABLE when no template has the class.
STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);
// S_OK when none of this module's class factories exists or is locked and no object of a
// class defined in this module is alive; S_FALSE otherwise.
STDAPI DllCanUnloadNow();

// Writes (bRegister TRUE) or removes (FALSE) a record in the filter registry for every
// template of this module: the class with this module's path and, when the template has
// filter setup data, the filter's name, merit and pins. Removing a record that is not
// there is not a failure.
TAVLO_MODULE_PRIVATE HRESULT AMovieDllRegisterServer2(BOOL bRegister);

// The signatures of the four exports, as a host looks them up (the first two are the
// system's on Windows).
#ifndef _WIN32
typedef HRESULT (*LPFNGETCLASSOBJECT)(REFCLSID, REFIID, void**);
typedef HRESULT (*LPFNCANUNLOADNOW)();
#endif
typedef HRESULT (*LPFNREGISTERSERVER)();
