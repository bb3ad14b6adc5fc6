// The program's own modules (the FFmpeg decoder, the plot drawing), each loaded on first use so
// that a run that needs none of them never maps the libraries they bring.
#pragma once

#include <string>

// The address of `entry` in the module `fileName`, looked for beside the program (the build
// tree) and then where an installation puts it; null with `failure` set to "cannot load
// <what>: <where it looked and why>" when there is none. Each entry is looked for once per
// process (later calls give the first call's answer) and, once loaded, never unloaded: what
// it made may still run its code.
void* LoadHostModuleEntry(const char* fileName, const char* entry, const std::string& what,
                          std::string& failure);
