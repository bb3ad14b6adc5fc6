// Checks on code a host is pointed at rather than finds in its own installation: a module
// named by a filter registry record or by the user, and the record itself. Loading a module
// runs its code, so it must be one nobody but its owner and root can have changed, and one
// that says it is an in-process server before it is mapped.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>

// Why a file (or, with directory true, a directory) with these attributes could be changed
// by users other than this process's user and root, as ssh judges a key file: an owner who
// is neither, or group or other write permission. A directory with the sticky bit may be
// writable by anyone, since there only a file's owner (and root) may replace the file.
// Empty when it cannot be.
std::string WhyOthersCouldChange(const std::filesystem::path& path, const struct stat& attributes,
                                 bool directory);

// The same for `dir` and every directory above it up to the root, as ssh judges them: another
// user who may write to any of them could put a link to a folder of their own in the place
// of the one below, and with it any file further down.
std::string WhyOthersCouldChangeFolders(const std::filesystem::path& dir);

// The same for the directory that holds `path` (its parent as named) and those above it.
std::string WhyOthersCouldChangeDirectory(const std::filesystem::path& path);

// Empty when the module's version information, read without loading it, has the entry
// "OLESelfRegister"; otherwise why not.
std::string WhyNotSelfRegistering(const std::filesystem::path& module);

// Everything above for a module found through the registry or named by the user. On success
// *resolved is the file to load: links resolved, so that what was checked is what is loaded.
// Otherwise false, with *why naming the file and the reason.
bool CheckNamedModule(const std::filesystem::path& module, std::filesystem::path* resolved,
                      std::string* why);
