// The inputs of a run over a library: paths read from a list, audio files found under
// directories, and the one sorted, de-duplicated list that shards are cut from.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The path with "./" components and repeated slashes removed ("./a//b/./c.mp3" is
// "a/b/c.mp3"); ".." is kept, since it may pass through a link. A path that is only "-"
// becomes "./-", so that a file of that name is never read as standard input.
std::string NormaliseInputPath(std::string_view path);

// The paths of a list, one per line (separator '\n'; a "\r" before it is part of the
// path) or NUL-separated as `find -print0` writes (separator '\0'), taken in as the bytes
// arrive. Empty entries are skipped; nothing else is changed. A line list holding a NUL (a
// NUL-separated list read without -0) is refused at the first one, and so is an entry
// longer than any path, so that the list's bytes are never held beyond one path.
class PathListReader {
  public:
    explicit PathListReader(char separator) : m_separator(separator) {}

    // False once the list is refused (then Error() says why, and more bytes change nothing).
    bool Feed(std::string_view bytes);
    // The end of the list: its last entry needs no separator after it.
    bool Finish();

    const std::vector<std::string>& Paths() const { return m_paths; }
    std::vector<std::string> TakePaths() { return std::move(m_paths); }
    const std::string& Error() const { return m_error; }

  private:
    bool EndEntry();

    char m_separator;
    std::string m_entry;
    size_t m_number = 1;  // of the entry under way
    std::vector<std::string> m_paths;
    std::string m_error;
};

// The longest path a list may hold: the system takes none longer (PATH_MAX, with its NUL).
inline constexpr size_t kLongestListedPath = 4095;

struct PathList {
    std::vector<std::string> paths;
    std::string error;  // empty when the list was taken
};

// The list held in `bytes`, read as PathListReader reads it.
PathList ParsePathList(std::string_view bytes, char separator);

// The extensions (lower case, with the dot) that a directory search takes: audio files, and
// the common video containers for their sound track; compared without regard to case.
const std::vector<std::string>& AudioFileExtensions();
const std::vector<std::string>& VideoFileExtensions();
// Either kind: what a directory search takes.
bool HasAudioFileExtension(std::string_view name);
bool HasVideoFileExtension(std::string_view name);

// A folder a search could not read (whole, or from some entry on).
struct UnreadableFolder {
    std::string path;
    std::string reason;  // "cannot read the directory lib/x: Permission denied"
};

struct FoundAudioFiles {
    std::vector<std::string> files;  // paths that start with the directory as given
    std::vector<UnreadableFolder> unreadable;
};

// The audio files under `dir` and its subdirectories. Entries whose name starts with a dot
// are skipped, and so are their contents; links to directories are not followed (so that a
// loop cannot trap the search); links to files are taken like files. A folder that cannot
// be read, or fails in the middle of its listing, is named in `unreadable` and the search
// goes on with the others.
FoundAudioFiles FindAudioFiles(const std::string& dir);

// Normalises every path, sorts them by their bytes and keeps one of each.
std::vector<std::string> SortedUniqueInputs(std::vector<std::string> paths);
