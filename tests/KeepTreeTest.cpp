// Where an input lies below the --keep-tree root, and which inputs lie outside it.
#include <gtest/gtest.h>

#include "KeepTree.h"

namespace {

// Checks which part of an input's path is kept below a root, with a table of cases run through one
// parameterised test. A null expectation means that no path may come back. No files are created,
// so the answers cannot depend on the inputs existing.
struct TreeCase {
    const char* input;
    const char* root;
    const char* below;  // nullptr: outside the root
};

class PathBelowRootCase : public ::testing::TestWithParam<TreeCase> {};

TEST_P(PathBelowRootCase, IsJudgedOnTheNormalisedAbsolutePaths) {
    const TreeCase& c = GetParam();
    const auto below = PathBelowRoot(c.input, c.root);
    if (!c.below) {
        EXPECT_FALSE(below) << c.input << " below " << c.root << ": " << below->string();
    } else {
        // Fatal, because the next line dereferences the result.
        ASSERT_TRUE(below) << c.input << " below " << c.root;
        EXPECT_EQ(below->string(), c.below);
    }
}

// Whole components are compared, so libx is not below lib. Here ".." is resolved, which puts
// lib/../song.mp3 outside, and the root is not below itself.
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

}  // namespace
