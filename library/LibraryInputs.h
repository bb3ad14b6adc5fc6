// The inputs of a run as the library options give them: the files on the command line, the
// --files-from list and the audio found by -r, sorted, de-duplicated and cut to the shard.
#pragma once

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "InputList.h"
#include "LibraryOptions.h"

// The inputs cannot be gathered as asked (a list that cannot be read, standard input among
// the songs of a sorted list); the message says why.
class LibraryInputError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct LibraryInputs {
    std::vector<std::string> inputs;
    std::vector<UnreadableFolder> unreadable;  // folders -r could not read: failures of the run
    size_t listed = 0;                  // inputs in the whole list, before the shard was cut
    // The inputs (as in `inputs`) that only a directory search found: neither named nor
    // listed.
    std::set<std::string> foundBySearch;
};

// `inputs` are the files and directories named by the caller ("-" is standard input).
// Throws LibraryInputError when the list cannot be read or standard input is asked to be a
// song of a sorted list.
LibraryInputs GatherLibraryInputs(const std::vector<std::string>& inputs,
                                  const LibraryOptions& library);

// The note for a run left with no input at all: an empty list, or an empty shard of it.
std::string EmptyInputNote(const LibraryOptions& library, const LibraryInputs& gathered);
