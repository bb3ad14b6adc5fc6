// Writing a file so that it appears whole or not at all: the bytes go to a temporary file
// beside the target, are synced to disk, and the temporary file is renamed over the target.
// Until Commit succeeds a file that existed at the target stays as it was, and the
// temporary file is removed again whatever happens (also when an exception unwinds).
#pragma once

#include <string>

#include "datastore/FileStatus.h"

class AtomicFileWrite {
  public:
    // The path is used as it is (UTF-8 bytes of a host path); nothing in it is interpreted.
    explicit AtomicFileWrite(std::string path);
    ~AtomicFileWrite();
    AtomicFileWrite(const AtomicFileWrite&) = delete;
    AtomicFileWrite& operator=(const AtomicFileWrite&) = delete;

    // Checks the target (not empty, not a directory or device, not read-only) and creates
    // the temporary file, open for writing through Write.
    FileStatus Begin();
    FileStatus Write(const std::string& bytes);
    // Closes the temporary file's descriptor so that someone else can write it by path.
    FileStatus ReleaseDescriptor();
    // Syncs the temporary file, renames it over the target and syncs the directory.
    FileStatus Commit();

    const std::string& TempPath() const { return m_tempPath; }
    const std::string& TargetPath() const { return m_targetPath; }

  private:
    FileStatus ResolveTarget();
    FileStatus CreateTemp();
    void Discard();

    std::string m_path;
    std::string m_targetPath;  // m_path, or the file a symbolic link at m_path points to
    std::string m_tempPath;
    int m_fd = -1;
    unsigned m_keptMode = 0;  // permission bits of the file being replaced, 0 for a new file
    bool m_committed = false;
};

// Begin, Write, Commit in one call.
FileStatus WriteFileAtomically(const std::string& path, const std::string& bytes);
