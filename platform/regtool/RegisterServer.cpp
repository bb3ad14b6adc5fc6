// tavloregsvr [/u | -u] [/s | -s] MODULE
// Registers the module's classes and filters (its DllRegisterServer) in the filter
// registry, or removes them (/u: DllUnregisterServer). A module is loaded only when its
// version information says it registers itself ("OLESelfRegister").
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/com/ComServer.h"
#include "platform/com/VersionInfo.h"

namespace {

void Usage() { std::fprintf(stderr, "usage: tavloregsvr [/u] [/s] MODULE\n"); }

bool IsOption(const char* arg, char letter) {
    return (arg[0] == '/' || arg[0] == '-') && (arg[1] == letter || arg[1] == letter - 32) &&
           arg[2] == '\0';
}

const char* DescribeOpenFailure(int error) {
    switch (error) {
        case ENOENT:
            return "no such file";
        case EACCES:
        case EPERM:
            return "permission denied";
        default:
            return std::strerror(error);
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool unregister = false;
    bool silent = false;
    const char* modulePath = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (IsOption(argv[i], 'u')) {
            unregister = true;
        } else if (IsOption(argv[i], 's')) {
            silent = true;
        } else if (modulePath == nullptr && argv[i][0] != '-') {
            modulePath = argv[i];
        } else {
            Usage();
            return 2;
        }
    }
    if (modulePath == nullptr) {
        Usage();
        return 2;
    }

    // A module that is not there (or cannot be opened) is said to be so, in words.
    if (const int fd = open(modulePath, O_RDONLY | O_CLOEXEC | O_NONBLOCK); fd < 0) {
        std::fprintf(stderr, "tavloregsvr: cannot read %s: %s\n", modulePath,
                     DescribeOpenFailure(errno));
        return 3;
    } else {
        close(fd);
    }

    std::vector<VersionInfoEntry> entries;
    const VersionInfoResult read = ReadVersionInfo(modulePath, &entries);
    if (read != VersionInfoResult::Found || !FindVersionValue(entries, "OLESelfRegister")) {
        std::fprintf(stderr,
                     "tavloregsvr: %s does not register itself: \"OLESelfRegister\" is missing "
                     "(the module %s)\n",
                     modulePath, DescribeVersionInfoResult(read));
        return 3;
    }

    // RTLD_LOCAL: the module's entry points must not stand in for another module's.
    void* module = dlopen(modulePath, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        std::fprintf(stderr, "tavloregsvr: cannot load %s: %s\n", modulePath, dlerror());
        return 4;
    }
    const char* entryName = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    auto entry = reinterpret_cast<LPFNREGISTERSERVER>(dlsym(module, entryName));
    if (entry == nullptr) {
        std::fprintf(stderr, "tavloregsvr: %s does not export %s\n", modulePath, entryName);
        dlclose(module);
        return 5;
    }
    const HRESULT hr = entry();
    // The module may keep state its unload handlers need; it is unloaded with the process.
    if (FAILED(hr)) {
        std::fprintf(stderr, "tavloregsvr: %s in %s failed: 0x%08X\n", entryName, modulePath,
                     static_cast<unsigned>(hr));
        return 1;
    }
    if (!silent) {
        std::printf("%s in %s succeeded (0x%08X)\n", entryName, modulePath,
                    static_cast<unsigned>(hr));
    }
    return 0;
}
