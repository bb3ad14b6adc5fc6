// The inputs of a run as the library options give them: the files on the command line, the
// --files-from list and the audio found by -r, sorted, de-duplicated and cut to the shard.
#pragma once

#include <string>
#include <vector>

#include "CommandLine.h"

struct LibraryInputs {
    std::vector<std::string> inputs;
    std::vector<std::string> warnings;  // directories -r could not read
    size_t listed = 0;                  // inputs in the whole list, before the shard was cut
};

// Throws UsageError when the list cannot be read or standard input is asked to be a song
// of a sorted list.
LibraryInputs GatherLibraryInputs(const CommandLine& line);

// The note for a run left with no input at all: an empty list, or an empty shard of it.
std::string EmptyInputNote(const CommandLine& line, const LibraryInputs& gathered);
