// The shell's file-name stripping: removes the directories from a path in place.
#pragma once

void PathStripPathA(char* path);
