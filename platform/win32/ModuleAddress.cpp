/*
 * Finds the loaded module that contains an address, or null if there is none, without adding a
 * reference, so the caller must not free the result.
 */
#include "platform/ModuleAddress.h"

#include <windows.h>

const void* ModuleBaseOfAddress(const void* address) {
    HMODULE module = nullptr;
    const DWORD flags =
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    if (!GetModuleHandleExW(flags, static_cast<LPCWSTR>(address), &module)) return nullptr;
    return module;
}
