/*
 * Makes a uniquely named directory with mkdtemp and deletes it with its contents on destruction,
 * dropping errors there since a destructor must not throw.
 */
#include "PrivateDirectory.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace fs = std::filesystem;

PrivateDirectory::PrivateDirectory() {
    std::error_code error;
    fs::path base = fs::temp_directory_path(error);
    if (error) base = "/tmp";
    std::string pattern = (base / "musicanalyse-XXXXXX").string();
    // Replaces the six X's in place, so `pattern` holds the real path afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a working directory in " + base.string() + ": " +
                                 std::strerror(errno));
    m_path = pattern;
}

PrivateDirectory::~PrivateDirectory() {
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
}
