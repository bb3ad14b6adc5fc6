// Which file a path named when it was looked at, so that a writer can tell its own file from
// one another process has put at the same name since.
#pragma once

#ifndef _WIN32
#include <sys/types.h>
#endif

struct FileIdentity {
#ifdef _WIN32
    unsigned long long device = 0;  // the volume's serial number
    unsigned long long inode = 0;   // the file's index on the volume
#else
    dev_t device = 0;  // device and inode
    ino_t inode = 0;
#endif
    bool known = false;

    bool operator==(const FileIdentity& other) const {
        return known && other.known && device == other.device && inode == other.inode;
    }
};
