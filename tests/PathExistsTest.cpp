/*
 * Checks that PathExists answers correctly for files and directories, present or missing, and
 * leaves the thread's last error code as it was. Each case builds the same small tree under a
 * scoped drive C, then asks about one Windows path.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "diagnostics/PathExists.h"
#include "platform/LastError.h"

namespace {

using tavlotest::ScopedDriveC;

struct PathCase {
    const char* name;
    const wchar_t* path;
    bool exists;
};

class PathExistsKeepsLastError : public testing::TestWithParam<PathCase> {};

TEST_P(PathExistsKeepsLastError, AnswersAndRestoresTheCode) {
    ScopedDriveC drive;
    drive.CreateDebugFile("Log.txt");
    std::filesystem::create_directories(drive.debugDir() / "DescriptorWavs");
    const PathCase& c = GetParam();
    // Set after the files are made, because creating them could change the code. The missing paths
    // matter most, as a failed lookup normally sets an error.
    SetLastError(1234);
    EXPECT_EQ(PathExists(c.path), c.exists);
    EXPECT_EQ(GetLastError(), 1234u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PathExistsKeepsLastError,
    testing::Values(PathCase{"File", L"C:\\TavloDebug\\Log.txt", true},
                    PathCase{"Directory", L"C:\\TavloDebug\\DescriptorWavs", true},
                    PathCase{"DirectoryWithSeparator", L"C:\\TavloDebug\\", true},
                    PathCase{"Missing", L"C:\\TavloDebug\\ShowAssertDialog.txt", false},
                    PathCase{"MissingDirectory", L"C:\\Elsewhere\\x", false}),
    [](const testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

}  // namespace
