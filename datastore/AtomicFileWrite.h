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

#include <string>

#include "datastore/FileIdentity.h"
#include "datastore/FileStatus.h"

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
    // Syncs what was written to the temporary file now, ahead of Commit (on the thread that
    // writes it, while another thread goes on): Commit then syncs it again only if more was
    // written, or the permissions it is to keep changed, since.
    FileStatus Sync();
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
    FileIdentity m_temp;        // the temporary file m_fd is open on
    unsigned m_keptMode = 0;    // permission bits of the file being replaced, 0 for a new file
    bool m_synced = false;      // Sync found nothing left to write since
    unsigned m_syncedMode = 0;  // the permission bits the temporary file had then
    FileIdentity m_published;
};

// The judgement Begin makes of a target, alone: success for a missing file or a writable
// regular file (whose permission bits go to keptMode), a failure naming the reason otherwise.
FileStatus JudgeOutputTarget(const std::string& path, unsigned* keptMode = nullptr);

#ifndef _WIN32
// The longest name Begin may give the temporary file for `path` in this process (a host that
// hands that name on to a writer with a bound on name lengths checks it first).
std::string LongestTempPath(const std::string& path);
#endif

// Begin, Write, Commit in one call.
FileStatus WriteFileAtomically(const std::string& path, const std::string& bytes);

// Removes the file at path only while it is still the one identified (a file this process
// published); a file someone else has put there since is left alone. True when removed.
bool RemoveIfStillOwned(const std::string& path, const FileIdentity& identity);
