// Which loaded module (shared object or DLL) holds an address: the module's load address,
// or null when none does.
#pragma once

const void* ModuleBaseOfAddress(const void* address);
