/*
 * Merges named files, a list and directory searches into one sorted list without duplicates, then
 * cuts it to a shard. ReadList feeds raw chunks to a PathListReader and turns a failure to open,
 * wait, read or parse into a LibraryInputError; an interruption passes through as Interrupted.
 * GatherLibraryInputs keeps searched paths apart from named and listed ones until both are
 * normalised, so that it can tell which ones the search alone found. EmptyInputNote relies on the
 * count taken before the cut.
 */
#include "LibraryInputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "InputList.h"
#include "Interruption.h"
#include "hostkit/PathNul.h"

namespace {

// Reads the list as its bytes come, waiting without blocking Ctrl-C or a kill: a FIFO is
// opened without waiting for a writer, and every read waits through WaitToRead.
std::vector<std::string> ReadList(const std::string& list, bool nulSeparated) {
    const std::string name = list == "-" ? "the list on standard input" : "the list " + list;
    const auto failure = [&](const std::string& why) {
        return LibraryInputError("cannot read " + name + ": " + why);
    };
    int fd = STDIN_FILENO;
    if (list != "-") {
        if (HoldsNul(list)) throw failure(kEmbeddedNul);
        fd = open(list.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) throw failure(std::strerror(errno));
    }
    const auto closeList = [&] {
        if (fd != STDIN_FILENO) close(fd);
    };
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        closeList();
        throw failure("it is a directory");
    }
    PathListReader reader(nulSeparated ? '\0' : '\n');
    char buffer[65536];
    try {
        for (;;) {
            // Has to come before the read: a FIFO that no writer has opened yet reads 0 bytes,
            // which would pass for the end of the list.
            if (!WaitToRead(fd)) throw failure(std::strerror(errno));
            const ssize_t got = read(fd, buffer, sizeof buffer);
            // A non-blocking read may find nothing after all; the loop then waits again.
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (got < 0) throw failure(std::strerror(errno));
            if (got == 0) break;
            if (!reader.Feed(std::string_view(buffer, size_t(got)))) throw failure(reader.Error());
        }
    } catch (...) {
        closeList();
        throw;
    }
    closeList();
    // Stores a last entry that had no separator; it cannot fail here, since each Feed succeeded.
    reader.Finish();
    return reader.TakePaths();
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
        // Without the recursive option a directory goes into `all` like a song, and so does a path
        // that does not exist.
        if (library.recursive && std::filesystem::is_directory(input, error)) {
            FoundAudioFiles found = FindAudioFiles(input);
            searched.insert(searched.end(), found.files.begin(), found.files.end());
            gathered.unreadable.insert(gathered.unreadable.end(), found.unreadable.begin(),
                                       found.unreadable.end());
        } else {
            all.push_back(input);
        }
    }
    if (library.filesFrom) {
        std::vector<std::string> listed = ReadList(*library.filesFrom, library.nulSeparated);
        all.insert(all.end(), listed.begin(), listed.end());
    }
    all = SortedUniqueInputs(std::move(all));
    // A file both named and found counts as named: with lib/a.mp3 named and lib searched, it stays
    // out of foundBySearch. The binary search needs `all` sorted, as it is here.
    for (auto& path : SortedUniqueInputs(std::move(searched)))
        if (!std::binary_search(all.begin(), all.end(), path))
            gathered.foundBySearch.insert(std::move(path));
    // The two groups share no path, so sorting again is enough and brings no duplicates.
    all.insert(all.end(), gathered.foundBySearch.begin(), gathered.foundBySearch.end());
    std::sort(all.begin(), all.end());
    gathered.listed = all.size();
    gathered.inputs = library.shard ? TakeShard(all, *library.shard) : std::move(all);
    return gathered;
}

std::string EmptyInputNote(const LibraryOptions& library, const LibraryInputs& gathered) {
    const auto& shard = library.shard;
    // With nothing listed the shard is not the cause, so the note on the empty list is given
    // instead.
    if (shard && gathered.listed > 0)
        return "shard " + std::to_string(shard->index) + "/" + std::to_string(shard->count) +
               " holds none of the " + std::to_string(gathered.listed) + " inputs; nothing to do";
    return "the input list is empty; nothing to do";
}
