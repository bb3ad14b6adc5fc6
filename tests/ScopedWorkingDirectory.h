// Runs the test in a fresh temporary directory while it lives, and returns to the previous one.
#pragma once

#include <filesystem>

#include "TestSupport.h"

namespace tavlotest {

class ScopedWorkingDirectory {
  public:
    ScopedWorkingDirectory() : m_previous(std::filesystem::current_path()) {
        std::filesystem::current_path(m_dir.path());
    }
    ~ScopedWorkingDirectory() { std::filesystem::current_path(m_previous); }
    ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
    ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;

  private:
    TempDir m_dir;
    std::filesystem::path m_previous;
};

}  // namespace tavlotest
