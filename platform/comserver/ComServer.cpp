// Registration of an in-process server with the stand-in's filter registry, compiled into
// each module (object library `comserver`), so that it sees the module's own g_Templates[]
// and path.
#include "platform/com/ComServer.h"

#include <dlfcn.h>

#include <filesystem>

#include "platform/com/FilterRegistry.h"

HRESULT AMovieDllRegisterServer2(BOOL bRegister) {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&AMovieDllRegisterServer2), &info) == 0 ||
        info.dli_fname == nullptr) {
        return E_FAIL;
    }
    std::error_code ec;
    std::filesystem::path modulePath = std::filesystem::absolute(info.dli_fname, ec);
    if (ec) return E_FAIL;
    return RegisterTemplates(modulePath.lexically_normal(), g_Templates, g_cTemplates, bRegister);
}
