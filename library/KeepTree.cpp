#include "KeepTree.h"

#include "InputList.h"

namespace {

namespace fs = std::filesystem;

// The path with every link and ".." of the folders that exist resolved (the rest as
// written, normalised).
std::optional<fs::path> Resolved(const fs::path& path) {
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    if (error) return std::nullopt;
    fs::path resolved = fs::weakly_canonical(absolute, error);
    if (error) return std::nullopt;
    return resolved;
}

}  // namespace

std::optional<fs::path> PathBelowRoot(const std::string& input, const std::string& root) {
    const auto base = Resolved(NormaliseInputPath(root));
    // The input by its folder, resolved: "root/link/../a/x.wav" lies where "link/.." leads,
    // not in root/a. Its own name is kept (a link to a file is taken like the file).
    const fs::path given(NormaliseInputPath(input));
    if (!base || given.filename() == "..") return std::nullopt;
    const auto folder = Resolved(given.has_parent_path() ? given.parent_path() : fs::path("."));
    if (!folder) return std::nullopt;
    fs::path below = (*folder / given.filename()).lexically_relative(*base);
    if (below.empty() || below == "." || *below.begin() == "..") return std::nullopt;
    return below;
}
