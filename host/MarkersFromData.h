// --from-data: markers from data files made earlier, without analysing again. Each input is
// a data file; its song (for the projects that reference it and for the silence gate) is
// --song, or the input its up-to-date record names while that file is unchanged. The song is
// only decoded, for its level and length; without a song the gate is off, with a note.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "CommandLine.h"

struct FromDataReport {
    std::function<void(const std::string&)> error;  // a failure or a warning, always shown
    std::function<void(const std::string&)> note;   // what -q keeps back
};

// 0 when every input's markers were written, 1 when any failed (the others are still done),
// 2 for a usage error found while planning the files.
int ExportMarkersFromData(const CommandLine& line, const FromDataReport& report,
                          const std::atomic<bool>& cancel);
