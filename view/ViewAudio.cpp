/*
 * Settles how a page gets its sound. ChooseViewAudio takes the mode and the song's path and
 * returns a ViewAudio whose note is always filled, or throws ViewError when embedding fails. It
 * asks EmbedNeedsCompressing first, so the direct read in Embedded is reached only for a song
 * whose extension is in the table of playable types. ViewLink works on paths alone and needs
 * neither file to exist.
 */
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>

#include "view/PageText.h"
#include "view/ViewPage.h"

namespace fs = std::filesystem;

namespace {

// Compressed formats that browsers play, by extension (compared without regard to case).
const std::map<std::string, std::string>& PlayableCompressed() {
    static const std::map<std::string, std::string> types{
        {".mp3", "audio/mpeg"},  {".m4a", "audio/mp4"},  {".m4b", "audio/mp4"},
        {".mp4", "audio/mp4"},   {".aac", "audio/aac"},  {".ogg", "audio/ogg"},
        {".oga", "audio/ogg"},   {".opus", "audio/ogg"}, {".flac", "audio/flac"},
        {".webm", "audio/webm"}, {".weba", "audio/webm"}};
    return types;
}

std::string Lowered(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for the negative values a
    // plain char can hold.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The unit changes at 1024 and at 1048576 bytes, and kB is rounded to a whole number: 1048575
// bytes still reads "1024 kB", one byte more "1.0 MB".
std::string SizeText(std::size_t bytes) {
    char text[32];
    if (bytes >= 1u << 20) {
        std::snprintf(text, sizeof text, "%.1f MB", bytes / 1048576.0);
    } else if (bytes < 1024) {
        std::snprintf(text, sizeof text, "%zu bytes", bytes);
    } else {
        std::snprintf(text, sizeof text, "%.0f kB", bytes / 1024.0);
    }
    return text;
}

bool IsRegularFile(const fs::path& path) {
    struct stat status {};
    // stat follows symbolic links, so a link to a regular file counts; a path that cannot be
    // examined is simply not a regular file.
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool IsPlayableCompressed(const fs::path& song) {
    return PlayableCompressed().count(Lowered(song.extension().string())) > 0;
}

std::string TooLarge() {
    return "the song is larger than " + SizeText(kMostEmbeddedAudioBytes) +
           ", too large to embed in the page; link it instead";
}

ViewAudio Embedded(const fs::path& song) {
    // Dereferenced below without a check against end(), so callers must have passed the song
    // through EmbedNeedsCompressing first.
    const auto type = PlayableCompressed().find(Lowered(song.extension().string()));
    std::ifstream in(song, std::ios::binary);
    if (!in) throw ViewError("cannot read the song to embed it in the page");
    std::string bytes;
    char buffer[1 << 16];
    // The last read usually comes up short and fails the stream, yet leaves bytes in the buffer;
    // gcount() keeps them, and the next read, with none, ends the loop.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
        // Checked after each block, so an oversized file stops at most 64 KiB past the limit; a
        // file of exactly the limit passes.
        if (bytes.size() > kMostEmbeddedAudioBytes) throw ViewError(TooLarge());
    }
    // The loop ends alike at the end of the file and on a read error; only bad() tells them apart.
    if (in.bad()) throw ViewError("cannot read the song to embed it in the page");
    ViewAudio audio;
    audio.kind = ViewAudio::Kind::kEmbedded;
    audio.mimeType = type->second;
    audio.note = "embedded (" + type->second + ", " + SizeText(bytes.size()) + ")";
    audio.bytes = std::move(bytes);
    return audio;
}

ViewAudio EmbeddedCompressed(const CompressedSong& compressed) {
    if (compressed.bytes.size() > kMostEmbeddedAudioBytes) throw ViewError(TooLarge());
    ViewAudio audio;
    audio.kind = ViewAudio::Kind::kEmbedded;
    audio.mimeType = compressed.mimeType;
    audio.note = "embedded (" + compressed.mimeType + ", compressed to Opus, " +
                 SizeText(compressed.bytes.size()) + ")";
    audio.bytes = compressed.bytes;
    return audio;
}

}  // namespace

bool EmbedNeedsCompressing(ViewAudioMode mode, const std::optional<fs::path>& song) {
    // The order matters: `song` is dereferenced only once it is known to hold a path.
    return mode == ViewAudioMode::kEmbed &&
           (!song || !IsRegularFile(*song) || !IsPlayableCompressed(*song));
}

std::string ViewLink(const fs::path& page, const fs::path& target) {
    std::error_code error;
    // Links resolve against the page's folder, hence parent_path(). With both paths made
    // canonical, a page /w/out/song.html and a target /w/album/song.mp3 give "../album/song.mp3".
    const fs::path from = fs::weakly_canonical(fs::absolute(page).parent_path(), error);
    const fs::path to = fs::weakly_canonical(fs::absolute(target), error);
    const fs::path relative = to.lexically_relative(from);
    std::string link = relative.empty() ? "file://" : "";
    for (const fs::path& segment : relative.empty() ? to.relative_path() : relative) {
        if (!link.empty() && link.back() != '/') link += '/';
        if (relative.empty() && link == "file://") link += '/';
        link += PercentEncode(segment.string());
    }
    return link;
}

ViewAudio ChooseViewAudio(ViewAudioMode mode, const fs::path& page,
                          const std::optional<fs::path>& song, const CompressedSong* compressed) {
    ViewAudio audio;
    if (mode == ViewAudioMode::kNone) {
        audio.note = "none (--view-audio none)";
        return audio;
    }
    // Comes before the regular-file test below, because a song that is no file can still be
    // embedded from its compressed bytes.
    if (EmbedNeedsCompressing(mode, song)) {
        if (!compressed) throw ViewError("the song was not compressed to embed it in the page");
        return EmbeddedCompressed(*compressed);
    }
    if (!song || !IsRegularFile(*song)) {
        audio.note = "none: the song is no file the page can link (the demo song, or a stream)";
        return audio;
    }
    if (mode == ViewAudioMode::kEmbed) return Embedded(*song);
    audio.kind = ViewAudio::Kind::kLink;
    audio.link = ViewLink(page, *song);
    audio.note = "linked: " + song->filename().string();
    return audio;
}
