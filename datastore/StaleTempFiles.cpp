#include "datastore/StaleTempFiles.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace {

// The pid of a temporary name for base, or 0 when the name is not one.
long WriterOf(const std::string& name, const std::string& prefix) {
    if (name.compare(0, prefix.size(), prefix) != 0) return 0;
    const char* digits = name.c_str() + prefix.size();
    char* end = nullptr;
    const long pid = std::strtol(digits, &end, 10);
    if (end == digits || *end != '-' || pid <= 0) return 0;
    const char* counter = end + 1;
    std::strtoul(counter, &end, 10);
    if (end == counter || *end != '\0') return 0;
    return pid;
}

bool ProcessIsGone(long pid) {
    return pid != getpid() && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

std::string TempFileName(const std::string& base, long pid, unsigned n) {
    return "." + base + ".tmp-" + std::to_string(pid) + "-" + std::to_string(n);
}

void RemoveStaleTempFiles(const std::filesystem::path& dir, const std::string& base) {
    const std::string prefix = "." + base + ".tmp-";
    std::error_code error;
    const std::filesystem::path where = dir.empty() ? std::filesystem::path(".") : dir;
    for (std::filesystem::directory_iterator it(where, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        const long pid = WriterOf(name, prefix);
        if (pid != 0 && ProcessIsGone(pid)) {
            std::error_code ignored;
            std::filesystem::remove(it->path(), ignored);
        }
    }
}
