// The shell's file-name stripping: removes the directories from a path in place.
#pragma once

#ifdef _WIN32
#error "the stand-in's header in a Windows build: platform/win32/include must come first"
#endif

void PathStripPathA(char* path);
