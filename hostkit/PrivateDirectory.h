// A directory of its own under the system's temporary directory ($TMPDIR, else /tmp), made
// with mode 0700 and removed with everything in it when the object goes: where a host lets
// the analyser write a data file that nobody asked to keep.
#pragma once

#include <filesystem>
#include <stdexcept>

class PrivateDirectory {
  public:
    // Throws std::runtime_error "cannot make a working directory in DIR: reason".
    PrivateDirectory();
    ~PrivateDirectory();
    PrivateDirectory(const PrivateDirectory&) = delete;
    PrivateDirectory& operator=(const PrivateDirectory&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

  private:
    std::filesystem::path m_path;
};
