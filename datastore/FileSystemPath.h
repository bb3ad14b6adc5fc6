// Host paths are held as bytes: the file's name as POSIX has it, or UTF-8 on Windows, whose
// names are UTF-16. These give the file system's path for them, and back, exactly: a narrow
// path handed to the C++ library on Windows would go through the ANSI code page instead.
#pragma once

#include <filesystem>
#include <string>

std::filesystem::path FileSystemPath(const std::string& hostPath);

// The host path of a file system path; false (out left empty) for a name that has no such
// form (on Windows, one holding an unpaired surrogate). Never throws.
bool HostPathOf(const std::filesystem::path& path, std::string& hostPath) noexcept;
