#include "platform/PathStrip.h"

#include <cstring>

void PathStripPathA(char* path) {
    if (path == nullptr) return;
    // The last component starts after the last separator that is followed by something;
    // a trailing separator stays with its component ("C:\dir\" stays "dir\").
    char* start = path;
    for (char* p = path; *p != '\0'; ++p) {
        if ((*p == '\\' || *p == '/' || *p == ':') && p[1] != '\0') start = p + 1;
    }
    if (start != path) std::memmove(path, start, std::strlen(start) + 1);
}
