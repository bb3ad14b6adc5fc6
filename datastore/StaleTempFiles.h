// The temporary files of writers that died before they could commit or discard them (a
// process killed while saving): ".<name>.tmp-<machine>-<pid>-<n>" beside the target, whose
// process no longer exists. The machine part (8 hex digits, the same width everywhere) tells
// the machines sharing a folder apart: a name from another machine is never judged by this
// machine's processes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

// The temporary name a writer in process `pid` on this machine gives its n-th file for a
// target named `base` (already shortened to fit).
std::string TempFileName(const std::string& base, long pid, unsigned n);
// The same on the machine whose tag is `machine`.
std::string TempFileNameOn(const std::string& machine, const std::string& base, long pid,
                           unsigned n);

// Who wrote a temporary name, and for which target. A writer's own temporary file for a
// temporary name (".<temporary name>.tmp-...") counts as the outer writer's.
struct TempNameWriter {
    std::string base;
    std::string machine;
    long pid = 0;
};
std::optional<TempNameWriter> WriterOfTempName(const std::string& name);

// Removes, in `dir`, the temporary files for `base` that writers gone from this machine
// left. A file whose process still runs (or might: the test cannot tell), or that another
// machine wrote, is left alone. The folder is read once per process (at its first call for
// the folder), so that a commit costs the same in a folder of any size; leftovers of
// writers killed later are found by the next process. `base` is a host name (UTF-8 on
// Windows); names are compared in that form.
void RemoveStaleTempFiles(const std::filesystem::path& dir, const std::string& base) noexcept;
