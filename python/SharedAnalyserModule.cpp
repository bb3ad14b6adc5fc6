#include "SharedAnalyserModule.h"

#include <mutex>
#include <string>
#include <vector>

#include "AnalyserModule.h"
#include "AnalysisFailure.h"
#include "ModuleLocation.h"
#include "filter/IMediaAnalyser.h"
#include "platform/com/FilterRegistry.h"

#ifndef TAVLO_MODULE_FILE_NAME
#error "the build names the module's file"
#endif
#ifndef TAVLO_MODULE_RELATIVE_DIR
#error "the build names where the installation puts the module relative to the extension"
#endif

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> Candidates() {
    const fs::path here = HostkitDirectory();
    std::vector<fs::path> places = {
        here / TAVLO_MODULE_FILE_NAME,
        (here / TAVLO_MODULE_RELATIVE_DIR / TAVLO_MODULE_FILE_NAME).lexically_normal(),
    };
    if (auto record = FindRegisteredClass(CLSID_MusicAnalyser))
        places.push_back(record->modulePath);
    return places;
}

fs::path FindModule() {
    std::string tried;
    for (const auto& place : Candidates()) {
        std::error_code error;
        if (fs::is_regular_file(place, error)) return place;
        tried += (tried.empty() ? "" : ", ") + place.string();
    }
    throw AnalysisFailure(FailureKind::Analysis, "cannot find the analyser module (looked at " +
                                                     tried + " and the filter registry)");
}

}  // namespace

const AnalyserModule& SharedAnalyserModule() {
    static std::mutex mutex;
    // Never unloaded: analyses may still run on other threads while the interpreter ends.
    static AnalyserModule* module = nullptr;
    std::lock_guard lock(mutex);
    if (!module) {
        try {
            module = new AnalyserModule(FindModule());
        } catch (const ModuleError& error) {
            throw AnalysisFailure(FailureKind::Analysis, error.what());
        }
    }
    return *module;
}
