/*
 * Brings paths from lists and directory searches to one spelling and order. PathListReader takes a
 * list in chunks of any size, holding the unfinished entry in m_entry until a separator or Finish
 * ends it; the first error stops it for good. FindAudioFiles walks a tree recursively, collecting
 * files by extension and the folders it could not list. SortedUniqueInputs normalises before it
 * sorts, so that two spellings of one path fall together.
 */
#include "InputList.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

bool HasExtensionOf(std::string_view name, const std::vector<std::string>& known) {
    const size_t dot = name.rfind('.');
    // A name such as ".mp3" is a hidden file without an extension; "a.b.MP3" gives ".mp3".
    if (dot == std::string_view::npos || dot == 0) return false;
    const std::string extension = Lower(name.substr(dot));
    return std::find(known.begin(), known.end(), extension) != known.end();
}

void Search(const fs::path& dir, FoundAudioFiles& found) {
    std::error_code error;
    // Stepped with error codes: a failure in the middle of a listing names the folder
    // instead of throwing out of the search.
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        const fs::directory_entry& entry = *it;
        const std::string name = entry.path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        // Kept apart from `error`, so that one entry that cannot be examined is passed over
        // without ending the listing.
        std::error_code ignored;
        // Asked first because is_directory follows links: a linked folder would otherwise be
        // entered.
        if (entry.is_symlink(ignored)) {
            if (entry.is_regular_file(ignored) && HasAudioFileExtension(name))
                found.files.push_back(entry.path().string());
        } else if (entry.is_directory(ignored)) {
            Search(entry.path(), found);
        } else if (entry.is_regular_file(ignored) && HasAudioFileExtension(name)) {
            found.files.push_back(entry.path().string());
        }
    }
    if (error)
        found.unreadable.push_back(
            {dir.string(), "cannot read the directory " + dir.string() + ": " + error.message()});
}

}  // namespace

// Splits at the slashes and joins the parts that remain: "/a//./b/" leaves "a" and "b", hence
// "/a/b". The empty path and "./" both become ".".
std::string NormaliseInputPath(std::string_view path) {
    const bool absolute = !path.empty() && path[0] == '/';
    std::string normal = absolute ? "/" : "";
    size_t at = 0;
    while (at <= path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(at, end - at);
        if (!part.empty() && part != ".") {
            if (!normal.empty() && normal.back() != '/') normal += '/';
            normal += part;
        }
        at = end + 1;
    }
    if (normal.empty()) return ".";
    // "./-" has just lost its "./" in the loop and gets it back here, so normalising twice changes
    // nothing.
    if (normal == "-") return "./-";
    return normal;
}

bool PathListReader::EndEntry() {
    if (!m_entry.empty()) m_paths.push_back(std::move(m_entry));
    // A moved-from string has unspecified contents; the next entry must start empty.
    m_entry.clear();
    ++m_number;
    return true;
}

bool PathListReader::Feed(std::string_view bytes) {
    const char* kind = m_separator == '\0' ? "entry " : "line ";
    while (m_error.empty() && !bytes.empty()) {
        const size_t end = bytes.find(m_separator);
        const std::string_view piece = bytes.substr(0, end);
        // Whichever comes first in the entry decides, so that the reason does not depend on
        // how the bytes arrive: a NUL, or the byte that makes it longer than any path.
        const size_t room = kLongestListedPath - m_entry.size();
        // With 4090 bytes held, `room` is 5: a NUL at index 5 of the piece comes before the entry
        // is too long, one at index 6 comes after the byte that breaks the bound.
        const size_t nul = m_separator != '\0' ? piece.find('\0') : std::string_view::npos;
        if (nul != std::string_view::npos && nul <= room) {
            m_error = kind + std::to_string(m_number) +
                      " holds a NUL byte: a NUL-separated list (find -print0) is read with -0";
        } else if (piece.size() > room) {
            m_error = kind + std::to_string(m_number) + " is longer than any path (" +
                      std::to_string(kLongestListedPath) + " bytes)";
        } else {
            m_entry.append(piece);
            // No separator yet: the piece stays in m_entry for the next Feed or for Finish.
            if (end == std::string_view::npos) break;
            EndEntry();
            bytes.remove_prefix(end + 1);
        }
    }
    return m_error.empty();
}

bool PathListReader::Finish() { return m_error.empty() && EndEntry(); }

PathList ParsePathList(std::string_view bytes, char separator) {
    PathListReader reader(separator);
    // After a refusal the paths completed before it are still returned, beside the error.
    if (reader.Feed(bytes)) reader.Finish();
    return {reader.TakePaths(), reader.Error()};
}

const std::vector<std::string>& AudioFileExtensions() {
    static const std::vector<std::string> extensions = {
        ".aac", ".ac3",  ".aif", ".aifc", ".aiff", ".amr", ".ape",  ".au",  ".caf",
        ".dts", ".flac", ".m4a", ".m4b",  ".mka",  ".mp2", ".mp3",  ".mpc", ".oga",
        ".ogg", ".opus", ".spx", ".tta",  ".w64",  ".wav", ".wave", ".wma", ".wv"};
    return extensions;
}

const std::vector<std::string>& VideoFileExtensions() {
    static const std::vector<std::string> extensions = {".mkv", ".mov", ".mp4", ".webm"};
    return extensions;
}

bool HasVideoFileExtension(std::string_view name) {
    return HasExtensionOf(name, VideoFileExtensions());
}

bool HasAudioFileExtension(std::string_view name) {
    return HasExtensionOf(name, AudioFileExtensions()) || HasVideoFileExtension(name);
}

FoundAudioFiles FindAudioFiles(const std::string& dir) {
    FoundAudioFiles found;
    Search(fs::path(dir), found);
    return found;
}

std::vector<std::string> SortedUniqueInputs(std::vector<std::string> paths) {
    for (auto& path : paths) path = NormaliseInputPath(path);
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    return paths;
}
