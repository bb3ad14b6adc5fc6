/*
 * Decides whether a module file named by path may be used, from its owner, its permissions, the
 * folders above it and its version information. The Why functions return an empty string for no
 * objection and otherwise the reason as text, which CheckNamedModule passes on with the module's
 * path in front. The registry applies the same owner and permission tests to its records and
 * directory.
 */
#include "platform/com/NamedModuleCheck.h"

#include <unistd.h>

#include <vector>

#include "platform/com/VersionInfo.h"

namespace fs = std::filesystem;

std::string WhyOthersCouldChange(const fs::path& path, const struct stat& attributes,
                                 bool directory) {
    const std::string kind = directory ? "the directory " : "";
    if (attributes.st_uid != 0 && attributes.st_uid != geteuid())
        return kind + path.string() + " belongs to another user (" +
               std::to_string(attributes.st_uid) + ")";
    const bool sticky = directory && (attributes.st_mode & S_ISVTX) != 0;
    // In a sticky directory users cannot rename or delete each other's files, so a root-owned /tmp
    // with mode 1777 passes despite its write bits. The owner test above still applies.
    if (sticky) return {};
    if ((attributes.st_mode & S_IWOTH) != 0) return kind + path.string() + " is writable by anyone";
    if ((attributes.st_mode & S_IWGRP) != 0)
        return kind + path.string() + " is writable by its group";
    return {};
}

// Climbs to the root, because whoever can write a parent could swap the folder below it. For
// /home/u/reg it tests /home/u/reg, /home/u, /home and /.
std::string WhyOthersCouldChangeFolders(const fs::path& dir) {
    std::error_code error;
    fs::path at = fs::absolute(dir, error);
    if (error) return "cannot read the directory " + dir.string();
    for (;;) {
        struct stat attributes {};
        if (stat(at.c_str(), &attributes) != 0) return "cannot read the directory " + at.string();
        if (std::string why = WhyOthersCouldChange(at, attributes, true); !why.empty()) return why;
        const fs::path up = at.parent_path();
        // The parent of "/" is "/" itself, which ends the climb.
        if (up == at || up.empty()) return {};
        at = up;
    }
}

std::string WhyOthersCouldChangeDirectory(const fs::path& path) {
    fs::path dir = path.parent_path();
    // A bare file name has no parent path; "." stands for the current directory.
    if (dir.empty()) dir = ".";
    return WhyOthersCouldChangeFolders(dir);
}

std::string WhyNotSelfRegistering(const fs::path& module) {
    std::vector<VersionInfoEntry> entries;
    const VersionInfoResult read = ReadVersionInfo(module, &entries);
    if (read == VersionInfoResult::Found && FindVersionValue(entries, "OLESelfRegister")) return {};
    return "\"OLESelfRegister\" is missing (the module " +
           std::string(DescribeVersionInfoResult(read)) + ")";
}

bool CheckNamedModule(const fs::path& module, fs::path* resolved, std::string* why) {
    auto fail = [&](const std::string& reason) {
        *why = module.string() + ": " + reason;
        return false;
    };
    std::error_code error;
    // canonical follows every link and fails when the file does not exist. *resolved receives this
    // path, and only on success.
    const fs::path real = fs::canonical(module, error);
    if (error) return fail(error.message());
    struct stat attributes {};
    if (stat(real.c_str(), &attributes) != 0 || !S_ISREG(attributes.st_mode))
        return fail("not a regular file");
    // The link as named and the file it leads to: either place could be swapped.
    for (const std::string& reason :
         {WhyOthersCouldChange(real, attributes, false), WhyOthersCouldChangeDirectory(module),
          WhyOthersCouldChangeDirectory(real)}) {
        if (!reason.empty()) return fail(reason + ", so its code could be anyone's");
    }
    if (std::string reason = WhyNotSelfRegistering(real); !reason.empty()) return fail(reason);
    *resolved = real;
    return true;
}
