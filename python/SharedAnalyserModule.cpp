#include "SharedAnalyserModule.h"

#include <mutex>

#include "AnalyserModule.h"
#include "AnalysisFailure.h"
#include "ModuleLocation.h"

#ifndef TAVLO_MODULE_RELATIVE_DIR
#error "the build names where the installation puts the module relative to the extension"
#endif

const AnalyserModule& SharedAnalyserModule() {
    static std::mutex mutex;
    // Never unloaded: analyses may still run on other threads while the interpreter ends.
    static AnalyserModule* module = nullptr;
    std::lock_guard lock(mutex);
    if (!module) {
        try {
            // Beside the extension, then where an installation puts it as seen from the
            // extension's directory; the filter registry only when neither has it.
            module = new AnalyserModule(
                AnalyserModule::Find(HostkitDirectory(), {TAVLO_MODULE_RELATIVE_DIR}));
        } catch (const ModuleError& error) {
            throw AnalysisFailure(FailureKind::Analysis, error.what());
        }
    }
    return *module;
}
