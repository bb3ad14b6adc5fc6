#include "LibraryInputs.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "InputList.h"

namespace {

std::vector<std::string> ReadList(const std::string& list, bool nulSeparated) {
    const char separator = nulSeparated ? '\0' : '\n';
    if (list == "-") {
        std::vector<std::string> paths = ReadPathList(std::cin, separator);
        if (std::cin.bad()) throw LibraryInputError("cannot read the list on standard input");
        return paths;
    }
    std::error_code error;
    if (std::filesystem::is_directory(list, error))
        throw LibraryInputError("cannot read the list " + list + ": it is a directory");
    std::ifstream in(list, std::ios::binary);
    if (!in) throw LibraryInputError("cannot read the list " + list + ": " + std::strerror(errno));
    std::vector<std::string> paths = ReadPathList(in, separator);
    if (in.bad())
        throw LibraryInputError("cannot read the list " + list + ": " + std::strerror(errno));
    return paths;
}

}  // namespace

LibraryInputs GatherLibraryInputs(const std::vector<std::string>& inputs,
                                  const LibraryOptions& library) {
    LibraryInputs gathered;
    std::vector<std::string> all;
    std::vector<std::string> searched;
    for (const auto& input : inputs) {
        if (input == "-")
            throw LibraryInputError(
                "standard input cannot be one of the songs of a sorted list; give "
                "it alone, or name the files");
        std::error_code error;
        if (library.recursive && std::filesystem::is_directory(input, error)) {
            FoundAudioFiles found = FindAudioFiles(input);
            searched.insert(searched.end(), found.files.begin(), found.files.end());
            gathered.warnings.insert(gathered.warnings.end(), found.warnings.begin(),
                                     found.warnings.end());
        } else {
            all.push_back(input);
        }
    }
    if (library.filesFrom) {
        std::vector<std::string> listed = ReadList(*library.filesFrom, library.nulSeparated);
        all.insert(all.end(), listed.begin(), listed.end());
    }
    all = SortedUniqueInputs(std::move(all));
    for (auto& path : SortedUniqueInputs(std::move(searched)))
        if (!std::binary_search(all.begin(), all.end(), path))
            gathered.foundBySearch.insert(std::move(path));
    all.insert(all.end(), gathered.foundBySearch.begin(), gathered.foundBySearch.end());
    std::sort(all.begin(), all.end());
    gathered.listed = all.size();
    gathered.inputs = library.shard ? TakeShard(all, *library.shard) : std::move(all);
    return gathered;
}

std::string EmptyInputNote(const LibraryOptions& library, const LibraryInputs& gathered) {
    const auto& shard = library.shard;
    if (shard && gathered.listed > 0)
        return "shard " + std::to_string(shard->index) + "/" + std::to_string(shard->count) +
               " holds none of the " + std::to_string(gathered.listed) + " inputs; nothing to do";
    return "the input list is empty; nothing to do";
}
