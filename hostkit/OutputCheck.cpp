#include "OutputCheck.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

std::optional<std::string> WhyCannotWrite(const std::filesystem::path& file) {
    std::error_code error;
    if (std::filesystem::is_directory(file, error))
        return "cannot write " + file.string() + ": it is a directory";
    std::filesystem::path dir = file.parent_path();
    if (dir.empty()) dir = ".";
    if (!std::filesystem::is_directory(dir, error))
        return "cannot write " + file.string() + ": no such directory " + dir.string();
    // Root may write where the permission bits say no, so the only sure test of a
    // directory is to create a file in it.
    std::string probe = (dir / ".musicanalyse-probe-XXXXXX").string();
    const int fd = mkstemp(probe.data());
    if (fd < 0)
        return "cannot write " + file.string() + ": " + std::strerror(errno) + " (" + dir.string() +
               ")";
    close(fd);
    unlink(probe.c_str());
    return std::nullopt;
}
