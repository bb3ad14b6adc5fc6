// The inputs of a run over a library: paths read from a list, audio files found under
// directories, and the one sorted, de-duplicated list that shards are cut from.
#pragma once

#include <istream>
#include <string>
#include <string_view>
#include <vector>

// The path with "./" components and repeated slashes removed ("./a//b/./c.mp3" is
// "a/b/c.mp3"); ".." is kept, since it may pass through a link. A path that is only "-"
// becomes "./-", so that a file of that name is never read as standard input.
std::string NormaliseInputPath(std::string_view path);

// The paths of a list, one per line (separator '\n'; a "\r" before it is part of the
// path) or NUL-separated as `find -print0` writes (separator '\0'). Empty entries are
// skipped; nothing else is changed.
std::vector<std::string> ReadPathList(std::istream& in, char separator);

// The extensions (lower case, with the dot) that a directory search takes: audio files, and
// the common video containers for their sound track; compared without regard to case.
const std::vector<std::string>& AudioFileExtensions();
const std::vector<std::string>& VideoFileExtensions();
// Either kind: what a directory search takes.
bool HasAudioFileExtension(std::string_view name);
bool HasVideoFileExtension(std::string_view name);

struct FoundAudioFiles {
    std::vector<std::string> files;     // paths that start with the directory as given
    std::vector<std::string> warnings;  // directories that could not be read, and why
};

// The audio files under `dir` and its subdirectories. Entries whose name starts with a dot
// are skipped, and so are their contents; links to directories are not followed (so that a
// loop cannot trap the search); links to files are taken like files.
FoundAudioFiles FindAudioFiles(const std::string& dir);

// Normalises every path, sorts them by their bytes and keeps one of each.
std::vector<std::string> SortedUniqueInputs(std::vector<std::string> paths);
