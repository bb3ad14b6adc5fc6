// A save either writes a whole file or leaves everything as it was: no half-written data
// file, no temporary file left behind, and a failure result that says so.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <limits>
#include <set>

#include "TestSupport.h"
#include "datastore/MusicAnalysisDS.h"
#include "platform/WideString.h"

namespace {

namespace fs = std::filesystem;

std::wstring Wide(const fs::path& path) { return Utf8ToWide(path.string()); }

// Walks subdirectories too and keeps names relative to dir, so a temporary file left at a deeper
// level shows up as an extra name. Two snapshots compare names, not contents or permissions.
std::set<std::string> EntriesOf(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        names.insert(entry.path().lexically_relative(dir).string());
    }
    return names;
}

// A store with enough data that its file is some kilobytes long.
void Fill(MusicAnalysisDS& store) {
    // The times run from 0 to 149.5 and the values from 0 to 299/300, finite and equal in number,
    // so Save has no reason to refuse the data itself.
    std::vector<float> times, values;
    for (int i = 0; i < 300; ++i) {
        times.push_back(0.5f * static_cast<float>(i));
        values.push_back(static_cast<float>(i) / 300.0f);
    }
    // One series object serves as both loudness and cut hints, so the same 300 points appear twice
    // in the data file, and a label track has cut hints to list.
    boost::shared_ptr<TimedDataBase> series(new TimedDataBase);
    series->SetAll(times, values);
    store.SetLoudness(series);
    store.SetCutHints(series);
}

struct PathCase {
    const char* name;
    // Prepares the directory and returns the data file path to save to.
    fs::path (*prepare)(const fs::path& dir);
    HRESULT expected;
    bool needsNonRoot;  // permission bits do not stop root (but a file without write bits does)
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

const PathCase kUnwritablePaths[] = {
    {"MissingDirectory", [](const fs::path& d) { return d / "absent" / "song.json"; },
     HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), false},
    {"DirectoryIsAFile",
     [](const fs::path& d) {
         // The temporary stream creates an empty file and closes it at the end of the statement,
         // so the returned path runs through something that is not a directory.
         std::ofstream(d / "plain");
         return d / "plain" / "song.json";
     },
     HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), false},
    {"TargetIsADirectory",
     [](const fs::path& d) {
         fs::create_directory(d / "song.json");
         return d / "song.json";
     },
     HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), false},
    {"TargetIsAPipe",
     [](const fs::path& d) {
         // Opening a pipe for writing normally waits for a reader, and there is none here, so a
         // save that opened the target directly would hang instead of failing.
         mkfifo((d / "song.json").c_str(), 0644);
         return d / "song.json";
     },
     HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), false},
    {"ReadOnlyDirectory",
     [](const fs::path& d) {
         fs::create_directory(d / "locked");
         // Read and execute still let EntriesOf list the directory, while the absent write
         // permission stops new entries, a temporary file included.
         fs::permissions(d / "locked", fs::perms::owner_read | fs::perms::owner_exec);
         return d / "locked" / "song.json";
     },
     HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), true},
    {"ReadOnlyFile",
     [](const fs::path& d) {
         std::ofstream(d / "song.json") << "before";
         // A rename over this file needs write permission on the directory, not on the file, so
         // the expected refusal depends on a look at the target itself.
         fs::permissions(d / "song.json", fs::perms::owner_read);
         return d / "song.json";
     },
     HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), false},
};

class UnwritablePathTest : public ::testing::TestWithParam<PathCase> {
  protected:
    tavlotest::TempDir m_dir;
};

TEST_P(UnwritablePathTest, FailsAndLeavesTheDirectoryAsItWas) {
    if (GetParam().needsNonRoot && geteuid() == 0) GTEST_SKIP() << "root ignores permissions";
    const fs::path path = GetParam().prepare(m_dir.path());
    // Taken after prepare, so what the case itself created counts as part of the directory's
    // former state.
    const std::set<std::string> before = EntriesOf(m_dir.path());

    MusicAnalysisDS store(Wide(path));
    Fill(store);
    std::ofstream stream;
    EXPECT_EQ(store.Save(stream, L""), GetParam().expected) << store.GetLastSaveResult().reason;
    EXPECT_FALSE(store.GetLastSaveResult().dataFileWritten);
    // rfind with position 0 can match at the start only, so this tests that the reason begins with
    // the file it concerns.
    EXPECT_EQ(store.GetLastSaveResult().reason.rfind("data file: ", 0), 0u)
        << store.GetLastSaveResult().reason;
    EXPECT_EQ(EntriesOf(m_dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Paths, UnwritablePathTest, ::testing::ValuesIn(kUnwritablePaths),
                         [](const auto& info) { return std::string(info.param.name); });

class ExistingFileTest : public ::testing::Test {
  protected:
    // The old text is not JSON, so a later Load that succeeds proves the file was replaced.
    void SetUp() override { std::ofstream(m_dir / "song.json") << "previous contents"; }
    fs::path Existing() const { return m_dir / "song.json"; }
    void ExpectUntouched() {
        EXPECT_EQ(tavlotest::ReadFile(Existing()), "previous contents");
        EXPECT_EQ(EntriesOf(m_dir.path()), std::set<std::string>{"song.json"});
    }

    tavlotest::TempDir m_dir;
    std::ofstream m_stream;
};

TEST_F(ExistingFileTest, SurvivesUnwritableData) {
    MusicAnalysisDS store(Wide(Existing()));
    store.SetTempo(std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(FAILED(store.Save(m_stream, L"")));
    ExpectUntouched();
}

TEST_F(ExistingFileTest, SurvivesAWriteThatRunsOutOfSpace) {
    MusicAnalysisDS store(Wide(Existing()));
    Fill(store);
    // Declared outside the block so that the checks below, and anything they print, run after the
    // limit object is gone.
    HRESULT result = S_OK;
    {
        // 300 times with separators between them already take more than 256 characters, so Fill's
        // data cannot fit.
        const tavlotest::ScopedFileSizeLimit limit(256);
        ASSERT_TRUE(limit.active());
        result = store.Save(m_stream, L"");
    }
    EXPECT_EQ(result, HRESULT_FROM_WIN32(ERROR_DISK_FULL)) << store.GetLastSaveResult().reason;
    ExpectUntouched();
}

TEST_F(ExistingFileTest, LabelTrackSurvivesAWriteThatRunsOutOfSpace) {
    const fs::path labels = m_dir / "labels.txt";
    std::ofstream(labels) << "old labels";
    MusicAnalysisDS store(Wide(m_dir / "other.json"));
    Fill(store);
    HRESULT result = S_OK;
    {
        const tavlotest::ScopedFileSizeLimit limit(256);
        ASSERT_TRUE(limit.active());
        result = store.Save(m_stream, Wide(labels));
    }
    EXPECT_EQ(result, HRESULT_FROM_WIN32(ERROR_DISK_FULL)) << store.GetLastSaveResult().reason;
    EXPECT_FALSE(store.GetLastSaveResult().secondFileWritten);
    EXPECT_FALSE(m_stream.is_open());
    EXPECT_EQ(tavlotest::ReadFile(labels), "old labels");
    // The set has no other.json: the limit applies to the data file as well, so neither output
    // appears. The extra parentheses keep the comma in the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(EntriesOf(m_dir.path()), (std::set<std::string>{"song.json", "labels.txt"}));
}

TEST_F(ExistingFileTest, IsReplacedWholeBySuccessfulSave) {
    MusicAnalysisDS store(Wide(Existing()));
    Fill(store);
    ASSERT_EQ(store.Save(m_stream, L""), S_OK);
    MusicAnalysisData data;
    std::string error;
    ASSERT_TRUE(MusicAnalysisDS::Load(Wide(Existing()), data, error)) << error;
    EXPECT_EQ(data.loudness.time.size(), 300u);
    EXPECT_EQ(EntriesOf(m_dir.path()), std::set<std::string>{"song.json"});
}

TEST_F(ExistingFileTest, ReplacementKeepsThePermissions) {
    // fs::status returns the whole set of permission bits, so an added group or other bit would
    // fail the comparison as surely as a lost one.
    fs::permissions(Existing(), fs::perms::owner_read | fs::perms::owner_write);
    MusicAnalysisDS store(Wide(Existing()));
    ASSERT_EQ(store.Save(m_stream, L""), S_OK) << store.GetLastSaveResult().reason;
    EXPECT_EQ(fs::status(Existing()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

// A link is replaced by the new file; the file it pointed to is never written.
TEST_F(ExistingFileTest, SymbolicLinkIsReplacedAndItsTargetLeftAlone) {
    const fs::path link = m_dir / "link.json";
    // The target is relative and is resolved against the link's own directory, so it means the
    // song.json beside it.
    fs::create_symlink("song.json", link);
    MusicAnalysisDS store(Wide(link));
    ASSERT_EQ(store.Save(m_stream, L""), S_OK) << store.GetLastSaveResult().reason;
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(tavlotest::ReadFile(Existing()), "previous contents");
    MusicAnalysisData data;
    std::string error;
    EXPECT_TRUE(MusicAnalysisDS::Load(Wide(link), data, error)) << error;
    EXPECT_EQ(EntriesOf(m_dir.path()), (std::set<std::string>{"song.json", "link.json"}));
}

}  // namespace
