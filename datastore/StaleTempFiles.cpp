#include "datastore/StaleTempFiles.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "datastore/FileSystemPath.h"
#include "datastore/ProcessLiveness.h"

namespace {

constexpr size_t kMachineDigits = 8;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f'); }

// Reads ".tmp-<machine>-<pid>-<n>" at the end of `name`: where it starts (npos when it is
// not there), and the writer.
size_t ReadSuffix(const std::string& name, std::string& machine, long& pid) {
    size_t at = name.size();
    // Steps back over 1 to 10 digits and the '-' before them.
    const auto number = [&] {
        const size_t end = at;
        while (at > 0 && IsDigit(name[at - 1])) --at;
        const bool read = at < end && end - at <= 10 && at > 0 && name[at - 1] == '-';
        if (read) --at;
        return read;
    };
    if (!number() || !number()) return std::string::npos;
    pid = std::strtol(name.c_str() + at + 1, nullptr, 10);
    if (pid <= 0 || at < kMachineDigits) return std::string::npos;
    at -= kMachineDigits;
    for (size_t i = at; i < at + kMachineDigits; ++i)
        if (!IsHexDigit(name[i])) return std::string::npos;
    machine = name.substr(at, kMachineDigits);
    static const std::string kTmp = ".tmp-";
    if (at < kTmp.size() || name.compare(at - kTmp.size(), kTmp.size(), kTmp) != 0)
        return std::string::npos;
    return at - kTmp.size();
}

using StaleByBase = std::map<std::string, std::vector<std::pair<std::filesystem::path, long>>>;

// What a folder held, by target, when this process first read it: the temporary names
// written on this machine.
StaleByBase ReadFolder(const std::filesystem::path& where) {
    StaleByBase found;
    std::error_code error;
    std::string name;
    for (std::filesystem::directory_iterator it(where, error), end; !error && it != end;
         it.increment(error)) {
        // A name without a host form is no temporary name of ours.
        if (!HostPathOf(it->path().filename(), name)) continue;
        const auto writer = WriterOfTempName(name);
        if (writer && writer->machine == MachineTag())
            found[writer->base].emplace_back(it->path(), writer->pid);
    }
    return found;
}

}  // namespace

std::string TempFileNameOn(const std::string& machine, const std::string& base, long pid,
                           unsigned n) {
    return "." + base + ".tmp-" + machine + "-" + std::to_string(pid) + "-" + std::to_string(n);
}

std::string TempFileName(const std::string& base, long pid, unsigned n) {
    return TempFileNameOn(MachineTag(), base, pid, n);
}

std::optional<TempNameWriter> WriterOfTempName(const std::string& name) {
    TempNameWriter writer;
    const size_t suffix = ReadSuffix(name, writer.machine, writer.pid);
    if (suffix == std::string::npos || suffix < 2 || name[0] != '.') return std::nullopt;
    const std::string inner = name.substr(1, suffix - 1);  // what the file stands in for
    if (inner[0] == '.') {
        if (auto outer = WriterOfTempName(inner)) return outer;
    }
    writer.base = inner;
    return writer;
}

void RemoveStaleTempFiles(const std::filesystem::path& dir, const std::string& base) noexcept {
    try {
        static std::mutex mutex;
        static std::map<std::string, StaleByBase> folders;
        std::error_code error;
        const std::filesystem::path where = dir.empty() ? std::filesystem::path(".") : dir;
        const std::filesystem::path key =
            std::filesystem::absolute(where, error).lexically_normal();
        std::lock_guard lock(mutex);
        auto folder = folders.find(key.string());
        if (folder == folders.end())
            folder = folders.emplace(key.string(), ReadFolder(where)).first;
        const auto names = folder->second.find(base);
        if (names == folder->second.end()) return;
        auto& left = names->second;
        for (auto it = left.begin(); it != left.end();) {
            std::error_code ignored;
            if (ProcessIsGone(it->second)) {
                std::filesystem::remove(it->first, ignored);
                it = left.erase(it);
            } else {
                ++it;  // its writer may still commit, or end later
            }
        }
    } catch (...) {
        // Clearing up is a courtesy: memory running short stops it, nothing else.
    }
}
