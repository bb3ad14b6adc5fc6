#include "KeepTree.h"

#include "InputList.h"

std::optional<std::filesystem::path> PathBelowRoot(const std::string& input,
                                                   const std::string& root) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path base = fs::absolute(NormaliseInputPath(root), error).lexically_normal();
    if (error) return std::nullopt;
    const fs::path path = fs::absolute(NormaliseInputPath(input), error).lexically_normal();
    if (error) return std::nullopt;
    fs::path below = path.lexically_relative(base);
    if (below.empty() || below == "." || *below.begin() == "..") return std::nullopt;
    return below;
}
