/*
 * Derives the title and the length in frames that the writers share.
 */
#include "markers/MarkerDocument.h"

#include <algorithm>
#include <cmath>

std::string MarkerDocument::Title() const {
    const std::string& path = songPath.empty() ? songRelativePath : songPath;
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int64_t MarkerDocument::SongFrames() const {
    // 1.1 s at 50 fps computes to just over 55; without the small subtraction ceil would give 56.
    const double frames = std::ceil(songSeconds * fps.Fps() - 1e-9);
    // Zero, negative or non-finite lengths give 1.
    return std::max<int64_t>(1, std::isfinite(frames) ? static_cast<int64_t>(frames) : 1);
}
