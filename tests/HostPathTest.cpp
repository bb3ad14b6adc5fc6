/*
 * Checks the translation of Windows-style wide paths to host paths, the access test built on such
 * paths, and the error code that failing calls leave behind. The drive C cases depend on the
 * TAVLO_DRIVE_C environment variable, so each of them holds a ScopedDriveC while it runs. The
 * access tests clear the last error before a call that must fail, so the code they read comes from
 * that call.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "TestSupport.h"
#include "platform/HostPath.h"
#include "platform/LastError.h"

namespace {

using tavlotest::ScopedDriveC;

TEST(HostPath, DriveCMapsUnderTheConfiguredRoot) {
    ScopedDriveC drive;
    EXPECT_EQ(HostPathFromWindows(L"C:\\TavloDebug\\Log.txt"),
              drive.root().string() + "/TavloDebug/Log.txt");
    EXPECT_EQ(HostPathFromWindows(L"c:\\TavloDebug\\"), drive.root().string() + "/TavloDebug/");
}

TEST(HostPath, DefaultRootIsTheRootDirectory) {
    ScopedDriveC drive;  // restores the variable afterwards
    unsetenv("TAVLO_DRIVE_C");
    EXPECT_EQ(HostPathFromWindows(L"C:\\TavloDebug\\Log.txt"), "/TavloDebug/Log.txt");
    setenv("TAVLO_DRIVE_C", "", 1);
    EXPECT_EQ(HostPathFromWindows(L"C:\\TavloDebug\\Log.txt"), "/TavloDebug/Log.txt");
}

TEST(HostPath, OtherPathsAreUsedAsTheyAre) {
    EXPECT_EQ(HostPathFromWindows(L"/tmp/song.mmdf.json"), "/tmp/song.mmdf.json");
    // Without a drive C prefix even backslashes stay, because they are not taken as separators
    // here.
    EXPECT_EQ(HostPathFromWindows(L"rel\\name.txt"), "rel\\name.txt");
    // The wide text comes out as UTF-8: U+00E9 becomes the two bytes C3 A9.
    EXPECT_EQ(HostPathFromWindows(L"/tmp/\u00e9t\u00e9.json"), "/tmp/\xc3\xa9t\xc3\xa9.json");
}

TEST(WideAccess, WriteTestTreatsFilesWithoutWriteBitsAsReadOnly) {
    ScopedDriveC drive;
    const auto file = drive.CreateDebugFile("Log.txt");
    EXPECT_EQ(_waccess(L"C:\\TavloDebug\\Log.txt", ACCESS_WRITE), 0);
    chmod(file.c_str(), 0444);
    SetLastError(0);
    EXPECT_EQ(_waccess(L"C:\\TavloDebug\\Log.txt", ACCESS_WRITE), -1);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(_waccess(L"C:\\TavloDebug\\Log.txt", ACCESS_EXISTS), 0);
}

TEST(WideAccess, MissingPathSetsLastError) {
    ScopedDriveC drive;
    SetLastError(0);
    EXPECT_EQ(_waccess(L"C:\\nothing\\here", ACCESS_EXISTS), -1);
    EXPECT_NE(GetLastError(), 0u);
    EXPECT_EQ(_waccess(nullptr, ACCESS_EXISTS), -1);
}

TEST(LastError, IsKeptPerThread) {
    SetLastError(7);
    DWORD seen = 99;
    // The join comes before the check, so reading the variable is free of a race; its initial 99
    // shows that the new thread really stored a 0.
    std::thread([&] { seen = GetLastError(); }).join();
    EXPECT_EQ(seen, 0u);
    EXPECT_EQ(GetLastError(), 7u);
}

}  // namespace
