// Helpers shared by the suites.
#pragma once

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <filesystem>
#include <string>

namespace tavlotest {

// A fresh directory under the system's temporary directory, removed with its contents.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

  private:
    std::filesystem::path m_path;
};

// Points drive C (TAVLO_DRIVE_C) at a temporary directory for the lifetime of the object,
// so that "C:\TavloDebug\..." switches can be created and removed by a test. On Windows
// drive C is the real one: "C:\TavloDebug" must not exist before, and is removed after.
class ScopedDriveC {
  public:
    ScopedDriveC();
    ~ScopedDriveC();
#ifdef _WIN32
    std::filesystem::path root() const { return "C:\\"; }
#else
    const std::filesystem::path& root() const { return m_dir.path(); }
#endif
    std::filesystem::path debugDir() const { return root() / "TavloDebug"; }
    // Creates "C:\TavloDebug\" (and returns its host path).
    std::filesystem::path CreateDebugDir() const;
    // Creates an empty file at a path relative to "C:\TavloDebug\".
    std::filesystem::path CreateDebugFile(const std::string& name) const;

  private:
#ifndef _WIN32
    TempDir m_dir;
    std::string m_previous;
    bool m_hadPrevious = false;
#endif
};

std::string ReadFile(const std::filesystem::path& path);

// The host path (the bytes the data store takes: UTF-8 on Windows) of a file system path.
std::string HostPath(const std::filesystem::path& path);

#ifndef _WIN32  // POSIX resource limits
// Files may grow to only a few bytes while this lives: writes beyond fail like a full disk
// (SIGXFSZ is ignored meanwhile, so that the write fails instead of killing).
class ScopedFileSizeLimit {
  public:
    explicit ScopedFileSizeLimit(rlim_t bytes);
    ~ScopedFileSizeLimit();
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;
    bool active() const { return m_active; }

  private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
    bool m_active = false;
};
#endif

}  // namespace tavlotest
