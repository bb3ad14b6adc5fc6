// The temporary files of writers that died before they could commit or discard them (a
// process killed while saving): ".<name>.tmp-<pid>-<n>" beside the target, whose process
// no longer exists.
#pragma once

#include <filesystem>
#include <string>

// The temporary name a writer in process `pid` gives its n-th file for a target named
// `base` (already shortened to fit).
std::string TempFileName(const std::string& base, long pid, unsigned n);

// Removes, in `dir`, the temporary files for `base` whose writing process is gone. A file
// whose process still runs (or might: the test cannot tell) is left alone. `base` is a host
// name (UTF-8 on Windows); names are compared in that form.
void RemoveStaleTempFiles(const std::filesystem::path& dir, const std::string& base) noexcept;
