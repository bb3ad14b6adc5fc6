// Writing a file so that it appears whole or not at all: the bytes go to a temporary file
// beside the target, are synced to disk, and the temporary file is renamed over the target.
// Until Commit succeeds a file that existed at the target stays as it was, and the
// temporary file is removed again whatever happens (also when an exception unwinds).
//
// The target is judged by what its path leads to: a missing file, or a regular file that may
// be written. Anything else (a directory, a device such as /dev/stdout leads to, a pipe, a
// read-only file) is refused by Begin, before anything is created. A symbolic link to a
// regular file is itself replaced; the file it points to is never written. The temporary
// file is created new (never through a link or over an existing name), and the replacement
// keeps the permissions of the file it replaces.
#pragma once

#ifndef _WIN32
#include <sys/types.h>
#endif

#include <string>

#include "datastore/FileStatus.h"

// Which file a path named when it was looked at (device and inode).
struct FileIdentity {
#ifdef _WIN32
    unsigned long long device = 0;  // the volume's serial number
    unsigned long long inode = 0;   // the file's index on the volume
#else
    dev_t device = 0;
    ino_t inode = 0;
#endif
    bool known = false;

    bool operator==(const FileIdentity& other) const {
        return known && other.known && device == other.device && inode == other.inode;
    }
};

class AtomicFileWrite {
  public:
    // The path is used as it is (the bytes of a host path); nothing in it is interpreted.
    explicit AtomicFileWrite(std::string path);
    ~AtomicFileWrite();
    AtomicFileWrite(const AtomicFileWrite&) = delete;
    AtomicFileWrite& operator=(const AtomicFileWrite&) = delete;

    // Judges the target and creates the temporary file, open for writing through Write.
    FileStatus Begin();
    FileStatus Write(const std::string& bytes);
    // Closes the temporary file's descriptor so that someone else can write it by path
    // (and may replace it by a file of their own under the same name).
    FileStatus ReleaseDescriptor();
    // Reads what the temporary file holds now and keeps it open, so that Commit publishes
    // exactly the bytes read, whatever happens to the name meanwhile.
    FileStatus ReadTemp(std::string& bytes);
    // Judges the target again, syncs the temporary file, renames it over the target and
    // syncs the directory.
    FileStatus Commit();

    const std::string& TempPath() const { return m_tempPath; }
    // The file Commit put at the target (unknown before).
    const FileIdentity& Published() const { return m_published; }

  private:
    FileStatus JudgeTarget();
    FileStatus CreateTemp();
    FileStatus OpenTempForCommit();
    void Discard();

    std::string m_path;
    std::string m_tempPath;
    int m_fd = -1;
    FileIdentity m_temp;      // the temporary file m_fd is open on
    unsigned m_keptMode = 0;  // permission bits of the file being replaced, 0 for a new file
    FileIdentity m_published;
};

// The judgement Begin makes of a target, alone: success for a missing file or a writable
// regular file (whose permission bits go to keptMode), a failure naming the reason otherwise.
FileStatus JudgeOutputTarget(const std::string& path, unsigned* keptMode = nullptr);

// Begin, Write, Commit in one call.
FileStatus WriteFileAtomically(const std::string& path, const std::string& bytes);

// Removes the file at path only while it is still the one identified (a file this process
// published); a file someone else has put there since is left alone. True when removed.
bool RemoveIfStillOwned(const std::string& path, const FileIdentity& identity);
