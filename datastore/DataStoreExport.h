// What tavlocds5.dll exports: the store's public classes (MusicAnalysisDS, the series), no
// more. Building the DLL defines TAVLOCDS5_BUILDING; users link the import library, whose
// functions and data MinGW-w64 resolves without a dllimport. The shared object on Linux
// exports as it always has.
#pragma once

#if defined(_WIN32) && defined(TAVLOCDS5_BUILDING)
#define TAVLOCDS5_API __declspec(dllexport)
#else
#define TAVLOCDS5_API
#endif
