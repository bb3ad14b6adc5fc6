/*
 * Opens a module with dlopen and resolves one exported symbol in it, trying the folder
 * HostkitDirectory() gives before the installed one. The outcome lands in a process-wide map,
 * failures included, so a module put in place after a failed lookup is not noticed. When neither
 * place works, the reasons for both are joined into one message.
 */
#include "HostModule.h"

#include <dlfcn.h>

#include <filesystem>
#include <map>
#include <mutex>

#include "ModuleLocation.h"

namespace {

struct Loaded {
    void* entry = nullptr;
    std::string failure;
};

Loaded Load(const char* fileName, const char* entry, const std::string& what) {
    const std::filesystem::path dir = HostkitDirectory();
    std::string errors;
    for (const auto& candidate :
         {dir / fileName, (dir / TAVLO_HOST_MODULES_RELATIVE_DIR / fileName).lexically_normal()}) {
        std::error_code missing;
        if (!std::filesystem::exists(candidate, missing)) {
            errors += (errors.empty() ? "" : ", ") + candidate.string() + " (missing)";
            continue;
        }
        void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            errors += (errors.empty() ? "" : ", ") + std::string(dlerror());
            continue;
        }
        // The handle stays open on success, because dlclose could unmap the code behind the
        // returned address.
        if (void* address = dlsym(handle, entry)) return {address, ""};
        errors += (errors.empty() ? "" : ", ") + candidate.string() + " (no " + entry + ")";
        dlclose(handle);
    }
    return {nullptr, "cannot load " + what + ": " + errors};
}

}  // namespace

void* LoadHostModuleEntry(const char* fileName, const char* entry, const std::string& what,
                          std::string& failure) {
    // The lock is held through Load as well, so a second thread waits for the first one's answer.
    static std::mutex mutex;
    static std::map<std::string, Loaded> loaded;
    std::lock_guard lock(mutex);
    // One module may export several entries: each is looked up once.
    const std::string key = std::string(fileName) + '\0' + entry;
    auto found = loaded.find(key);
    if (found == loaded.end()) found = loaded.emplace(key, Load(fileName, entry, what)).first;
    failure = found->second.failure;
    return found->second.entry;
}
