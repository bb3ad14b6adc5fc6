// Where an input lies below the --keep-tree root, and which inputs lie outside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>

#include "KeepTree.h"
#include "TestSupport.h"

namespace {

struct TreeCase {
    const char* input;
    const char* root;
    const char* below;  // nullptr: outside the root
};

class PathBelowRootCase : public ::testing::TestWithParam<TreeCase> {};

TEST_P(PathBelowRootCase, IsJudgedOnTheNormalisedAbsolutePaths) {
    const TreeCase& c = GetParam();
    const auto below = PathBelowRoot(c.input, c.root);
    // A null `below` expects an empty result. The message reads below->string() only when the
    // expectation fails, which is when there is a value to show.
    if (!c.below) {
        EXPECT_FALSE(below) << c.input << " below " << c.root << ": " << below->string();
    } else {
        ASSERT_TRUE(below) << c.input << " below " << c.root;
        EXPECT_EQ(below->string(), c.below);
    }
}

// Whole components are compared, not letters: "libx/song.mp3" starts with "lib" but lies outside
// it. Here ".." is worked out, so "lib/a/../b/song.mp3" is b/song.mp3 below the root, while
// "lib/../song.mp3" has left it. The root isn't below itself, nor is an input below a root that is
// longer than it.
INSTANTIATE_TEST_SUITE_P(
    Paths, PathBelowRootCase,
    ::testing::Values(
        TreeCase{"lib/a/b/song.mp3", "lib", "a/b/song.mp3"},
        TreeCase{"./lib//a/song.mp3", "lib/", "a/song.mp3"},
        TreeCase{"/m/a/song.mp3", "/m", "a/song.mp3"}, TreeCase{"/m/song.mp3", "/m/", "song.mp3"},
        TreeCase{"lib/a/../b/song.mp3", "lib", "b/song.mp3"}, TreeCase{"song.mp3", ".", "song.mp3"},
        TreeCase{"other/song.mp3", "lib", nullptr}, TreeCase{"lib/../song.mp3", "lib", nullptr},
        TreeCase{"libx/song.mp3", "lib", nullptr}, TreeCase{"lib", "lib", nullptr},
        TreeCase{"/elsewhere/song.mp3", "lib", nullptr},
        TreeCase{"lib/a/song.mp3", "lib/a/song.mp3/x", nullptr}));

// Links among the folders: the input is judged where its folder really is.
TEST(PathBelowRoot, JudgesTheInputByItsResolvedFolder) {
    namespace fs = std::filesystem;
    tavlotest::TempDir dir;
    for (const char* folder : {"root/a", "root/sub", "outside", "a"})
        fs::create_directories(dir / folder);
    // Link targets are relative to the folder that holds the link: "../outside" leads from root to
    // its neighbour, and "sub" to root/sub.
    fs::create_directory_symlink("../outside", dir / "root" / "linkdir");
    fs::create_directory_symlink("sub", dir / "root" / "alias");
    fs::create_directory_symlink("root", dir / "rootlink");
    const std::string d = dir.path().string() + "/";
    // Taken as text, "root/linkdir/.." would cancel out and leave root/a/x.wav. Resolved, linkdir
    // is the outside folder, its parent is the folder that holds root, and the input is a/x.wav
    // there. An input through a link inside the root is named by the real folder, so alias/x.wav
    // becomes sub/x.wav, and a root given as a link is resolved too. No x.wav is ever created: the
    // folders alone are enough to judge by.
    const std::vector<std::tuple<std::string, std::string, const char*>> cases = {
        {"root/linkdir/../a/x.wav", "root", nullptr},  // reads a/x.wav beside the root
        {"root/linkdir/x.wav", "root", nullptr},      {"root/a/x.wav", "root", "a/x.wav"},
        {"root/alias/x.wav", "root", "sub/x.wav"},    {"rootlink/a/x.wav", "root", "a/x.wav"},
        {"root/a/x.wav", "rootlink", "a/x.wav"},      {"root/a/..", "root", nullptr},
    };
    for (const auto& [input, root, below] : cases) {
        const auto found = PathBelowRoot(d + input, d + root);
        if (!below) {
            EXPECT_FALSE(found) << input << ": " << found->string();
        } else {
            // Ends the test on an empty result, so that the next line never reads through one.
            ASSERT_TRUE(found) << input;
            EXPECT_EQ(found->string(), below) << input;
        }
    }
}

}  // namespace
