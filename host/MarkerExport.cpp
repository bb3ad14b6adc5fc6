/*
 * Writes one song's markers to several files, each in its own format. Prepare comes first and
 * notes which files did not exist yet; Write then publishes them one after another and stores what
 * was published. RemoveCreated relies on both notes to take back files that this export brought
 * into being.
 */
#include "MarkerExport.h"

#include "MessageText.h"
#include "OutputCheck.h"
#include "datastore/AtomicFileWrite.h"

namespace {

namespace fs = std::filesystem;

// The song as the file's folder sees it, for the projects MLT resolves beside their file.
std::string RelativeTo(const fs::path& song, const fs::path& file) {
    std::error_code error;
    const fs::path from = fs::absolute(file, error).parent_path().lexically_normal();
    // For a song /music/a.wav and a file in /music/cuts this gives ../a.wav. When no relative path
    // can be formed the result is empty, and the song's full path is used instead.
    const fs::path relative = song.lexically_relative(from);
    return relative.empty() ? song.string() : relative.string();
}

std::string DescribeFailure(const FileStatus& status) {
    return status.systemError != 0 ? DescribeErrno(status.systemError) : status.reason;
}

}  // namespace

MarkerExport::MarkerExport(std::vector<MarkerFile> files, const MarkerChoice& choice)
    : m_choice(choice) {
    for (MarkerFile& file : files) m_targets.push_back({std::move(file), false, {}});
}

// Stops at the first obstacle and returns it; folders created for earlier targets remain.
std::optional<std::string> MarkerExport::Prepare(bool songHasFile) {
    for (Target& target : m_targets) {
        if (!songHasFile && MarkerFormatNeedsSong(target.file.format))
            return std::string("--markers ") + target.file.path.string() + ": a ." +
                   MarkerFormatName(target.file.format) +
                   " file references the song's file, and this song has none";
        const fs::path& path = target.file.path;
        std::error_code error;
        if (path.has_parent_path()) fs::create_directories(path.parent_path(), error);
        if (auto why = WhyCannotWrite(path)) return why;
        // An existence check that ends in an error counts as "not missing", so RemoveCreated
        // leaves such a file alone.
        target.wasMissing = !fs::exists(path, error) && !error;
    }
    return std::nullopt;
}

std::optional<std::string> MarkerExport::Write(const MusicAnalysisData& data,
                                               const MarkerSong& song, const SongLevel* level,
                                               const BeatGrid* grid) {
    MarkerDocument document;
    // Markers are chosen once, so every file holds the same ones; only the relative song path
    // changes per target.
    document.markers = ChooseSongMarkers(data, song.seconds, m_choice, level, grid);
    document.fps = m_choice.fps;
    document.songSeconds = song.seconds;
    m_markerCount = document.markers.size();
    std::error_code error;
    const fs::path songPath =
        song.path.empty() ? fs::path() : fs::absolute(song.path, error).lexically_normal();
    document.songPath = songPath.string();
    for (Target& target : m_targets) {
        const fs::path& path = target.file.path;
        document.songRelativePath = songPath.empty() ? "" : RelativeTo(songPath, path);
        AtomicFileWrite out(path.string());
        FileStatus status = out.Begin();
        // Each step runs only if the one before succeeded. A failure returns at once, with earlier
        // targets already published and later ones untouched.
        if (status.ok()) status = out.Write(FormatMarkers(target.file.format, document));
        if (status.ok()) status = out.Commit();
        if (!status.ok()) return "cannot write " + path.string() + ": " + DescribeFailure(status);
        target.published = out.Published();
    }
    return std::nullopt;
}

void MarkerExport::RemoveCreated() {
    for (const Target& target : m_targets) {
        // A file that was there before Prepare is kept, even if Write has replaced its contents.
        if (target.wasMissing) RemoveIfStillOwned(target.file.path.string(), target.published);
    }
}
