// The writer's promises that hold alike on every target: a temporary file that is not
// committed goes, Commit publishes exactly what ReadTemp read, and a published file is removed
// only while it is still the one published (identity by device and inode on POSIX, by volume
// and file index on Windows).
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "TestSupport.h"
#include "datastore/AtomicFileWrite.h"

namespace {

namespace fs = std::filesystem;
using tavlotest::HostPath;

std::set<fs::path> EntriesOf(const fs::path& dir) {
    std::set<fs::path> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
    return names;
}

class AtomicFileWriteIdentityTest : public ::testing::Test {
  protected:
    tavlotest::TempDir m_dir;
};

TEST_F(AtomicFileWriteIdentityTest, DiscardsTheTemporaryFileWhenNotCommitted) {
    {
        AtomicFileWrite file(HostPath(m_dir / "out.json"));
        ASSERT_TRUE(file.Begin().ok());
        ASSERT_TRUE(file.Write("half").ok());
    }
    EXPECT_TRUE(EntriesOf(m_dir.path()).empty());
}

// Someone else writes the temporary file by name; Commit publishes exactly what ReadTemp
// read: what was read is published, or nothing.
TEST_F(AtomicFileWriteIdentityTest, PublishesWhatWasReadFromTheTemporaryFile) {
    const fs::path target = m_dir / "out.json";
    AtomicFileWrite file(HostPath(target));
    ASSERT_TRUE(file.Begin().ok());
    ASSERT_TRUE(file.ReleaseDescriptor().ok());
    ASSERT_TRUE(WriteFileAtomically(file.TempPath(), "written by name").ok());
    std::string read;
    ASSERT_TRUE(file.ReadTemp(read).ok());
    EXPECT_EQ(read, "written by name");
    ASSERT_TRUE(file.Commit().ok());
    EXPECT_EQ(tavlotest::ReadFile(target), "written by name");
    EXPECT_EQ(EntriesOf(m_dir.path()), std::set<fs::path>{"out.json"});

    AtomicFileWrite second(HostPath(target));
    ASSERT_TRUE(second.Begin().ok());
    ASSERT_TRUE(second.ReleaseDescriptor().ok());
    ASSERT_TRUE(WriteFileAtomically(second.TempPath(), "first").ok());
    ASSERT_TRUE(second.ReadTemp(read).ok());
#ifdef _WIN32
    // Held open from ReadTemp on, the file's name cannot be given to another file.
    EXPECT_FALSE(WriteFileAtomically(second.TempPath(), "swapped").ok());
    ASSERT_TRUE(second.Commit().ok());
    EXPECT_EQ(tavlotest::ReadFile(target), "first");
#else
    // The name can be given away; Commit sees that and refuses.
    ASSERT_TRUE(WriteFileAtomically(second.TempPath(), "swapped").ok());
    EXPECT_FALSE(second.Commit().ok());
    EXPECT_EQ(tavlotest::ReadFile(target), "written by name");
#endif
}

// A file removed only while it is still the one this writer published.
TEST_F(AtomicFileWriteIdentityTest, RemovesOnlyTheFileItPublished) {
    const fs::path target = m_dir / "out.json";
    AtomicFileWrite ours(HostPath(target));
    ASSERT_TRUE(ours.Begin().ok());
    ASSERT_TRUE(ours.Write("ours").ok());
    ASSERT_TRUE(ours.Commit().ok());
    const FileIdentity published = ours.Published();
    ASSERT_TRUE(published.known);

    ASSERT_TRUE(WriteFileAtomically(HostPath(target), "another run's").ok());
    EXPECT_FALSE(RemoveIfStillOwned(HostPath(target), published));
    EXPECT_EQ(tavlotest::ReadFile(target), "another run's");

    EXPECT_FALSE(RemoveIfStillOwned(HostPath(target), FileIdentity{}));
    AtomicFileWrite again(HostPath(target));
    ASSERT_TRUE(again.Begin().ok());
    ASSERT_TRUE(again.Commit().ok());
    EXPECT_TRUE(RemoveIfStillOwned(HostPath(target), again.Published()));
    EXPECT_FALSE(fs::exists(target));
}

}  // namespace
