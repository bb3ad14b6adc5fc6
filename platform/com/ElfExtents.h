// Whether a file's ELF headers and loadable segments lie inside the file. The loader maps a
// module's segments as the headers say; a file cut short (a partial copy, a full disk) has
// segments reaching past its end, and touching them kills the process with SIGBUS instead
// of failing the load. Read without loading the module.
#pragma once

#include <filesystem>
#include <string>

// True when the file is an ELF file whose header, program header table, section header table
// and PT_LOAD segments all lie within it; otherwise false, with the reason in *why.
bool ElfExtentsInsideFile(const std::filesystem::path& path, std::string* why);
