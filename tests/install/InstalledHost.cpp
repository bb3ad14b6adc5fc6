// A host built against an installation alone: the installed headers, the pkg-config or CMake
// link line, the installed module. Prints the data file format version as the data store
// and as the module's analyser report it.
#include <cstdio>
#include <string>

#include "datastore/MusicAnalysisDS.h"
#include "filter/IMediaAnalyser.h"
#include "platform/com/ComModule.h"

int main(int argc, char** argv) {
#ifdef TAVLO_MODULE
    const char* path = argc == 2 ? argv[1] : TAVLO_MODULE;
#else
    if (argc != 2) {
        std::fprintf(stderr, "usage: InstalledHost MODULE\n");
        return 2;
    }
    const char* path = argv[1];
#endif
    MusicAnalysisDS store(L"");
    HRESULT hr = S_OK;
    std::string error;
    const auto module = ComModule::Load(path, &hr, &error);
    if (!module) {
        std::fprintf(stderr, "cannot load %s: %s\n", path, error.c_str());
        return 1;
    }
    IMediaAnalyser* analyser = nullptr;
    hr = module->CreateInstance(CLSID_MusicAnalyser, nullptr, IID_IMediaAnalyser,
                                reinterpret_cast<void**>(&analyser));
    if (FAILED(hr)) {
        std::fprintf(stderr, "no analyser: 0x%08X\n", static_cast<unsigned>(hr));
        return 1;
    }
    int32_t version = 0;
    analyser->GetDataStoreVersion(&version);
    analyser->Release();
    std::printf("store %d module %d\n", store.GetMMDFVersionNo(), version);
    return 0;
}
