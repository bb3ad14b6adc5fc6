// The one writer every output goes through: what it refuses before writing anything, what it
// replaces (a link, never the link's target), the temporary file it makes (new, never through
// a planted link) and a target judged again at the commit, on POSIX. The identity checks that
// keep it from removing or publishing a file that is not its own are tested, for every
// target, in AtomicFileWriteIdentityTest.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "TestSupport.h"
#include "datastore/AtomicFileWrite.h"
#include "datastore/StaleTempFiles.h"

namespace {

namespace fs = std::filesystem;

std::set<std::string> EntriesOf(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
    return names;
}

unsigned ModeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

struct TargetCase {
    const char* name;
    // Prepares the directory and returns the path to write.
    fs::path (*prepare)(const fs::path& dir);
    const char* reason;  // a part of the refusal's reason
};

void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.name; }

const TargetCase kRefusedTargets[] = {
    {"Directory",
     [](const fs::path& d) {
         fs::create_directory(d / "out");
         return d / "out";
     },
     "is a directory"},
    {"Pipe",
     [](const fs::path& d) {
         mkfifo((d / "out").c_str(), 0644);
         return d / "out";
     },
     "is a pipe"},
    {"LinkToACharacterDevice",
     [](const fs::path& d) {
         fs::create_symlink("/dev/null", d / "out");
         return d / "out";
     },
     "is a character device"},
    {"LinkToAPipe",
     [](const fs::path& d) {
         mkfifo((d / "fifo").c_str(), 0644);
         fs::create_symlink("fifo", d / "out");
         return d / "out";
     },
     "is a pipe"},
    // /dev/stdout with standard output on a file: the name leads through /proc.
    {"LinkToAnOpenDescriptor",
     [](const fs::path& d) {
         std::ofstream(d / "run.log") << "earlier lines";
         static const int fd = open((d / "run.log").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
         fs::create_symlink("/proc/self/fd/" + std::to_string(fd), d / "out");
         return d / "out";
     },
     "open file descriptor"},
    {"ReadOnlyFile",
     [](const fs::path& d) {
         std::ofstream(d / "out") << "before";
         fs::permissions(d / "out", fs::perms::owner_read);
         return d / "out";
     },
     "Permission denied"},
    {"LinkToAReadOnlyFile",
     [](const fs::path& d) {
         std::ofstream(d / "victim") << "before";
         fs::permissions(d / "victim", fs::perms::owner_read);
         fs::create_symlink("victim", d / "out");
         return d / "out";
     },
     "Permission denied"},
};

class RefusedTargetTest : public ::testing::TestWithParam<TargetCase> {
  protected:
    tavlotest::TempDir m_dir;
};

TEST_P(RefusedTargetTest, IsRefusedBeforeAnythingIsCreated) {
    const fs::path path = GetParam().prepare(m_dir.path());
    const std::set<std::string> before = EntriesOf(m_dir.path());
    AtomicFileWrite file(path.string());
    const FileStatus status = file.Begin();
    EXPECT_FALSE(status.ok());
    EXPECT_NE(status.reason.find(GetParam().reason), std::string::npos) << status.reason;
    EXPECT_EQ(file.TempPath(), "");
    EXPECT_EQ(EntriesOf(m_dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Targets, RefusedTargetTest, ::testing::ValuesIn(kRefusedTargets),
                         [](const auto& info) { return std::string(info.param.name); });

class AtomicFileWriteTest : public ::testing::Test {
  protected:
    tavlotest::TempDir m_dir;
};

// A link to a regular file is replaced by the new file; its target keeps its bytes.
TEST_F(AtomicFileWriteTest, ReplacesALinkAndNeverWritesItsTarget) {
    std::ofstream(m_dir / "victim") << "another user's file";
    fs::create_symlink("victim", m_dir / "out.json");
    ASSERT_TRUE(WriteFileAtomically((m_dir / "out.json").string(), "new").ok());
    EXPECT_FALSE(fs::is_symlink(m_dir / "out.json"));
    EXPECT_EQ(tavlotest::ReadFile(m_dir / "out.json"), "new");
    EXPECT_EQ(tavlotest::ReadFile(m_dir / "victim"), "another user's file");
    EXPECT_EQ(EntriesOf(m_dir.path()), (std::set<std::string>{"out.json", "victim"}));
}

TEST_F(AtomicFileWriteTest, ReplacesADanglingLink) {
    fs::create_symlink("nowhere", m_dir / "out.json");
    ASSERT_TRUE(WriteFileAtomically((m_dir / "out.json").string(), "new").ok());
    EXPECT_FALSE(fs::is_symlink(m_dir / "out.json"));
    EXPECT_FALSE(fs::exists(m_dir / "nowhere"));
}

TEST_F(AtomicFileWriteTest, KeepsTheModeOfTheReplacedFile) {
    for (const unsigned mode : {0600u, 0640u, 0604u}) {
        const fs::path path = m_dir / "picture.png";
        std::ofstream(path) << "before";
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        ASSERT_TRUE(WriteFileAtomically(path.string(), "after").ok());
        EXPECT_EQ(ModeOf(path), mode);
    }
}

// A file synced ahead of Commit is published whole all the same: what was written after the
// sync, and the permissions of a file put at the target since, are not lost.
TEST_F(AtomicFileWriteTest, SyncAheadOfCommitKeepsWhatCameAfter) {
    const fs::path path = m_dir / "page.html";
    AtomicFileWrite unbegun(path.string());
    EXPECT_FALSE(unbegun.Sync().ok());
    {
        AtomicFileWrite file(path.string());
        ASSERT_TRUE(file.Begin().ok());
        ASSERT_TRUE(file.Write("synced").ok());
        ASSERT_TRUE(file.Sync().ok());
        ASSERT_TRUE(file.Write(", then more").ok());
        ASSERT_TRUE(file.Commit().ok());
        EXPECT_EQ(tavlotest::ReadFile(path), "synced, then more");
    }
    fs::remove(path);
    AtomicFileWrite file(path.string());
    ASSERT_TRUE(file.Begin().ok());
    ASSERT_TRUE(file.Write("page").ok());
    ASSERT_TRUE(file.Sync().ok());
    std::ofstream(path) << "another run's page";
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(file.Commit().ok());
    EXPECT_EQ(tavlotest::ReadFile(path), "page");
    EXPECT_EQ(ModeOf(path), 0640u);
}

// Links planted under every name the writer would try lead nowhere it writes.
TEST_F(AtomicFileWriteTest, NeverWritesThroughAPlantedTemporaryName) {
    std::ofstream(m_dir / "victim") << "untouched";
    for (unsigned n = 0; n < 2000; ++n) {
        fs::create_symlink("victim", m_dir / TempFileName("out.png", getpid(), n));
    }
    const FileStatus status = WriteFileAtomically((m_dir / "out.png").string(), "picture");
    EXPECT_EQ(tavlotest::ReadFile(m_dir / "victim"), "untouched");
    if (status.ok()) {
        EXPECT_FALSE(fs::is_symlink(m_dir / "out.png"));
        EXPECT_EQ(tavlotest::ReadFile(m_dir / "out.png"), "picture");
    } else {
        EXPECT_FALSE(fs::exists(m_dir / "out.png"));
    }
}

// A target that turned into a pipe after Begin is not renamed over.
TEST_F(AtomicFileWriteTest, JudgesTheTargetAgainWhenCommitting) {
    AtomicFileWrite file((m_dir / "out.json").string());
    ASSERT_TRUE(file.Begin().ok());
    ASSERT_TRUE(file.Write("data").ok());
    ASSERT_EQ(mkfifo((m_dir / "out.json").c_str(), 0644), 0);
    EXPECT_FALSE(file.Commit().ok());
    EXPECT_TRUE(fs::is_fifo(m_dir / "out.json"));
}

}  // namespace
