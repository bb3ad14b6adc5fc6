/*
 * Asks the dynamic linker which loaded object contains the address.
 */
#include "platform/ModuleAddress.h"

#include <dlfcn.h>

const void* ModuleBaseOfAddress(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0) return nullptr;
    return info.dli_fbase;
}
