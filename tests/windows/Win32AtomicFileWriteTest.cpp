// The writer's Win32 side, as its POSIX side is tested: what it refuses before writing
// anything, what it replaces (a link, never the link's target), the temporary file it makes
// (new, never an existing name), a target judged again at the commit, and the temporary
// files of dead writers it clears away, under names that are not ASCII too. The identity
// rules of both sides are tested in AtomicFileWriteIdentityTest.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <set>

#include "TestSupport.h"
#include "datastore/AtomicFileWrite.h"
#include "datastore/FileSystemPath.h"
#include "datastore/ProcessLiveness.h"
#include "datastore/StaleTempFiles.h"
#include "platform/WideString.h"

namespace {

namespace fs = std::filesystem;

using tavlotest::HostPath;

void Put(const fs::path& path, const std::string& bytes) {
    FILE* file = _wfopen(path.c_str(), L"wb");
    ASSERT_NE(file, nullptr) << HostPath(path);
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}

std::set<std::wstring> EntriesOf(const fs::path& dir) {
    std::set<std::wstring> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.insert(entry.path().filename().wstring());
    }
    return names;
}

// Whether this system lets the test make a symbolic link (a reparse point) to a file.
bool LinkTo(const fs::path& target, const fs::path& link) {
    std::error_code error;
    fs::create_symlink(target, link, error);
    return !error && fs::is_symlink(link);
}

const char kNoLinks[] =
    "this system makes no symbolic links for the test (CreateSymbolicLinkW failed)";

// The id of a process that has ended: a child that exits at once.
long EndedProcessId() {
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    const std::wstring cmd = std::wstring(system) + L"\\cmd.exe";
    std::wstring line = L"cmd.exe /c exit 0";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    if (!CreateProcessW(cmd.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                        nullptr, nullptr, &startup, &child)) {
        return 0;
    }
    WaitForSingleObject(child.hProcess, INFINITE);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    return static_cast<long>(child.dwProcessId);
}

struct TargetCase {
    const char* name;
    // Prepares the directory and returns the path to write; empty when the system cannot.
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
    {"Device", [](const fs::path&) { return fs::path(L"\\\\.\\NUL"); }, "not a regular file"},
    {"ReadOnlyFile",
     [](const fs::path& d) {
         Put(d / "out", "before");
         SetFileAttributesW((d / "out").c_str(), FILE_ATTRIBUTE_READONLY);
         return d / "out";
     },
     "cannot replace"},
    {"LinkToAReadOnlyFile",
     [](const fs::path& d) {
         Put(d / "victim", "before");
         SetFileAttributesW((d / "victim").c_str(), FILE_ATTRIBUTE_READONLY);
         return LinkTo(d / "victim", d / "out") ? d / "out" : fs::path();
     },
     "cannot replace"},
    {"LinkToADirectory",
     [](const fs::path& d) {
         fs::create_directory(d / "folder");
         std::error_code error;
         fs::create_directory_symlink(d / "folder", d / "out", error);
         return !error && fs::is_symlink(d / "out") ? d / "out" : fs::path();
     },
     "is a directory"},
};

class RefusedTargetTest : public ::testing::TestWithParam<TargetCase> {
  protected:
    void TearDown() override {
        for (const auto& entry : fs::directory_iterator(m_dir.path())) {
            SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
        }
    }
    tavlotest::TempDir m_dir;
};

TEST_P(RefusedTargetTest, IsRefusedBeforeAnythingIsCreated) {
    const fs::path target = GetParam().prepare(m_dir.path());
    if (target.empty()) GTEST_SKIP() << kNoLinks;
    const std::set<std::wstring> before = EntriesOf(m_dir.path());
    AtomicFileWrite file(HostPath(target));
    const FileStatus status = file.Begin();
    EXPECT_FALSE(status.ok());
    EXPECT_NE(status.reason.find(GetParam().reason), std::string::npos) << status.reason;
    EXPECT_EQ(EntriesOf(m_dir.path()), before);
    if (fs::is_regular_file(m_dir / "victim")) {
        EXPECT_EQ(tavlotest::ReadFile(m_dir / "victim"), "before");
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, RefusedTargetTest, ::testing::ValuesIn(kRefusedTargets),
                         [](const auto& info) { return std::string(info.param.name); });

class Win32AtomicFileWriteTest : public ::testing::Test {
  protected:
    tavlotest::TempDir m_dir;
};

TEST_F(Win32AtomicFileWriteTest, ReplacesALinkAndNeverWritesItsTarget) {
    Put(m_dir / "victim", "another user's file");
    if (!LinkTo(m_dir / "victim", m_dir / "out.json")) GTEST_SKIP() << kNoLinks;
    ASSERT_TRUE(WriteFileAtomically(HostPath(m_dir / "out.json"), "new").ok());
    EXPECT_FALSE(fs::is_symlink(m_dir / "out.json"));
    EXPECT_EQ(tavlotest::ReadFile(m_dir / "out.json"), "new");
    EXPECT_EQ(tavlotest::ReadFile(m_dir / "victim"), "another user's file");
    EXPECT_EQ(EntriesOf(m_dir.path()), (std::set<std::wstring>{L"out.json", L"victim"}));
}

TEST_F(Win32AtomicFileWriteTest, ReplacesADanglingLink) {
    if (!LinkTo(m_dir / "nowhere", m_dir / "out.json")) GTEST_SKIP() << kNoLinks;
    ASSERT_TRUE(WriteFileAtomically(HostPath(m_dir / "out.json"), "new").ok());
    EXPECT_FALSE(fs::is_symlink(m_dir / "out.json"));
    EXPECT_EQ(tavlotest::ReadFile(m_dir / "out.json"), "new");
    EXPECT_FALSE(fs::exists(m_dir / "nowhere"));
}

// Files already under the names the writer tries are never opened, let alone written.
TEST_F(Win32AtomicFileWriteTest, NeverWritesAnExistingTemporaryName) {
    for (unsigned n = 0; n < 300; ++n) {
        Put(m_dir.path() / fs::path(Utf8ToWide(TempFileName("out.png", CurrentProcessId(), n))),
            "untouched");
    }
    const std::set<std::wstring> planted = EntriesOf(m_dir.path());
    const FileStatus status = WriteFileAtomically(HostPath(m_dir / "out.png"), "picture");
    for (const std::wstring& name : planted) {
        EXPECT_EQ(tavlotest::ReadFile(m_dir.path() / name), "untouched") << WideToUtf8(name);
    }
    if (status.ok()) {
        EXPECT_EQ(tavlotest::ReadFile(m_dir / "out.png"), "picture");
    } else {
        EXPECT_FALSE(fs::exists(m_dir / "out.png"));
    }
}

// A target that turned into a directory after Begin is not moved over; the earlier file of
// a failed commit stays as it was.
TEST_F(Win32AtomicFileWriteTest, JudgesTheTargetAgainWhenCommitting) {
    AtomicFileWrite file(HostPath(m_dir / "out.json"));
    ASSERT_TRUE(file.Begin().ok());
    ASSERT_TRUE(file.Write("data").ok());
    fs::create_directory(m_dir / "out.json");
    EXPECT_FALSE(file.Commit().ok());
    EXPECT_TRUE(fs::is_directory(m_dir / "out.json"));

    Put(m_dir / "kept.json", "earlier");
    AtomicFileWrite second(HostPath(m_dir / "kept.json"));
    ASSERT_TRUE(second.Begin().ok());
    ASSERT_TRUE(second.Write("later").ok());
    SetFileAttributesW((m_dir / "kept.json").c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(second.Commit().ok());
    SetFileAttributesW((m_dir / "kept.json").c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(tavlotest::ReadFile(m_dir / "kept.json"), "earlier");
}

// Names as UTF-8 host paths; the file system has them as UTF-16.
const char* const kTargetNames[] = {
    "song.json",
    "donn\xC3\xA9"
    "es \xE2\x99\xAA.json",
    "\xE6\x9B\xB2 \xF0\x9F\x8E\xB5.json",  // outside the basic plane: a surrogate pair
};

class StaleTempFileTest : public ::testing::TestWithParam<const char*> {
  protected:
    tavlotest::TempDir m_dir;
};

// A commit clears away what dead writers left for the same name: only those. Another
// name's, a live writer's and a name with no UTF-8 form stay, and nothing stops the scan.
TEST_P(StaleTempFileTest, ACommitRemovesOnlyDeadWritersFilesForItsName) {
    const std::string base = GetParam();
    const long dead = EndedProcessId();
    ASSERT_NE(dead, 0) << "no child process to end";
    ASSERT_TRUE(ProcessIsGone(dead));
    auto name = [](const std::string& utf8) { return fs::path(Utf8ToWide(utf8)); };
    const fs::path deadOnes[] = {
        name(TempFileName(base, dead, 7)),
        // a writer's own temporary file for its temporary name
        name(TempFileName(TempFileName(base, dead, 8), dead, 9)),
    };
    const fs::path kept[] = {
        name(TempFileName(base, CurrentProcessId(), 900)),
        name(TempFileName("other.json", dead, 1)),
        name("." + base + ".tmp-notapid"),
    };
    for (const fs::path& file : deadOnes) Put(m_dir.path() / file, "left by a killed writer");
    for (const fs::path& file : kept) Put(m_dir.path() / file, "not stale");
    // A lone surrogate: no UTF-8 name, so no temporary name of ours. The system may refuse it.
    const fs::path unpaired = std::wstring(L".x\xD800.tmp-1-1");
    const HANDLE h = CreateFileW((m_dir.path() / unpaired).c_str(), GENERIC_WRITE, 0, nullptr,
                                 CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    const bool haveUnpaired = h != INVALID_HANDLE_VALUE;
    if (haveUnpaired) CloseHandle(h);

    const fs::path target = m_dir.path() / name(base);
    const FileStatus status = WriteFileAtomically(HostPath(target), "new");
    ASSERT_TRUE(status.ok()) << status.reason;
    EXPECT_EQ(tavlotest::ReadFile(target), "new");
    for (const fs::path& file : deadOnes)
        EXPECT_FALSE(fs::exists(m_dir.path() / file)) << HostPath(file);
    for (const fs::path& file : kept)
        EXPECT_TRUE(fs::exists(m_dir.path() / file)) << HostPath(file);
    if (haveUnpaired) {
        EXPECT_TRUE(fs::exists(m_dir.path() / unpaired));
    }
    DeleteFileW((m_dir.path() / unpaired).c_str());
}

// What the scan does with each name it meets: one without a UTF-8 form (which this system
// may not let the test create as a file) is passed over, never thrown about.
TEST(HostPathTest, ANameWithoutAUtf8FormIsRefusedWithoutThrowing) {
    std::string host = "stale";
    EXPECT_FALSE(HostPathOf(fs::path(std::wstring(L".x\xD800.tmp-1-1")), host));
    EXPECT_EQ(host, "");
    ASSERT_TRUE(HostPathOf(fs::path(std::wstring(L"donn\u00E9es \U0001F3B5")), host));
    EXPECT_EQ(host,
              "donn\xC3\xA9"
              "es \xF0\x9F\x8E\xB5");
    EXPECT_EQ(FileSystemPath(host).wstring(), L"donn\u00E9es \U0001F3B5");
}

INSTANTIATE_TEST_SUITE_P(Names, StaleTempFileTest, ::testing::ValuesIn(kTargetNames),
                         [](const auto& info) { return "Name" + std::to_string(info.index); });

}  // namespace
