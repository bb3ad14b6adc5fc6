/*
 * Checks the lines that WriteDebugLog and the TAVLOASSERT macro produce, and where they go.
 * ScopedDriveC supplies the debug directory, and the directory and the file Log.txt in it act as
 * switches: without the directory nothing is written, with it the line goes to standard output,
 * and an existing writable Log.txt receives the same text. The tests therefore set up these two
 * before they log, capture standard output around the call, and compare the captured text with the
 * expected line or with the file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <regex>
#include <string>

#include "TestSupport.h"
#include "diagnostics/TavloAssert.h"

namespace {

using tavlotest::ReadFile;
using tavlotest::ScopedDriveC;

// The line after its timestamp and first tab: the timestamp differs from run to run.
std::string AfterTimestamp(const std::string& line) {
    static const std::regex stamp(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\t)");
    // A missing timestamp is reported but does not stop the helper: the replacement then finds
    // nothing and returns the line unchanged, so the caller's comparison fails too.
    EXPECT_TRUE(std::regex_search(line, stamp)) << line;
    return std::regex_replace(line, stamp, "", std::regex_constants::format_first_only);
}

std::string CaptureLog(const char* file, int line, const char* message, const char* details) {
    testing::internal::CaptureStdout();
    // A null pointer must not reach "%s", where its effect is undefined, so null is passed on as
    // empty details. Details go through "%s" and not as the format itself, so a percent sign in
    // them stays plain text.
    if (details == nullptr) {
        WriteDebugLog(file, line, message, "%s", "");
    } else {
        WriteDebugLog(file, line, message, "%s", details);
    }
    return testing::internal::GetCapturedStdout();
}

struct LayoutCase {
    const char* name;
    const char* file;
    int line;
    const char* message;
    const char* details;
    std::string expected;  // everything after the timestamp and its tab
};

class LogLineLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(LogLineLayout, FormatsLocationLabelAndDetails) {
    // Without the debug directory the function prints nothing and there would be no line to
    // compare.
    ScopedDriveC drive;
    drive.CreateDebugDir();
    const LayoutCase& c = GetParam();
    EXPECT_EQ(AfterTimestamp(CaptureLog(c.file, c.line, c.message, c.details)), c.expected);
}

// The padding counts the line number in its brackets: "Pin.cpp(12)" has 11 characters and gets 24
// spaces. The long location has 44, more than the column, and is followed directly by the tab.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogLineLayout,
    testing::Values(
        // The location is stripped to the file name and padded to 35 characters.
        LayoutCase{"ShortLocationIsPadded", "/src/music/Pin.cpp", 12, "ASSERT FAILED: (x)", "",
                   "Pin.cpp(12)                        \tASSERT FAILED: (x)\n"},
        LayoutCase{"LongLocationIsWrittenInFull", "/a/ThisIsAVeryLongSourceFileNameIndeed.cpp", 123,
                   "m", "", "ThisIsAVeryLongSourceFileNameIndeed.cpp(123)\tm\n"},
        // The label only stands between a message and details that are both present.
        LayoutCase{"MessageAndDetailsGetTheLabel", "f.cpp", 1, "ASSERT FAILED: (a != b)",
                   "Audio file is silent!",
                   "f.cpp(1)                           \tASSERT FAILED: (a != b) DETAILS: Audio "
                   "file is silent!\n"},
        LayoutCase{"PlainLineHasNoLabel", "f.cpp", 2, "", "songDuration = 1.000000",
                   "f.cpp(2)                           \tsongDuration = 1.000000\n"},
        // A details text ending in a newline leaves an empty line after the entry.
        LayoutCase{"TrailingNewlineLeavesEmptyLine", "f.cpp", 3, "", "songDuration = 0.000000\n",
                   "f.cpp(3)                           \tsongDuration = 0.000000\n\n"}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST(WriteDebugLog, CutsLongLinesTo259CharactersWithMark) {
    ScopedDriveC drive;
    drive.CreateDebugDir();
    // 400 characters exceed the limit whatever stands before them.
    const std::string details(400, 'x');
    const std::string line = CaptureLog("f.cpp", 1, "m", details.c_str());
    ASSERT_EQ(line.size(), 259u);
    // The mark and the newline count towards the 259: they take the last 6 characters, 253 to 258,
    // and the text is kept up to position 252.
    EXPECT_EQ(line.substr(253), "[...]\n");
    EXPECT_EQ(line[252], 'x');
}

TEST(WriteDebugLog, LineOfExactly259CharactersIsKept) {
    ScopedDriveC drive;
    drive.CreateDebugDir();
    // 19 timestamp + tab + 35 location + tab = 56 characters before the message.
    const std::string message(259 - 56 - 1, 'm');
    const std::string line = CaptureLog("f.cpp", 1, message.c_str(), nullptr);
    ASSERT_EQ(line.size(), 259u);
    EXPECT_EQ(line.back(), '\n');
    EXPECT_EQ(line.find("[...]"), std::string::npos);
}

struct LogFileCase {
    const char* name;
    bool createDirectory;
    bool createLogFile;
    bool readOnlyLogFile;
    // Standard output and the log file are expected separately, since a line can reach the first
    // without the second.
    bool expectStdout;
    bool expectLogged;
};

class LogDestinations : public testing::TestWithParam<LogFileCase> {};

TEST_P(LogDestinations, WritesOnlyWhereTheSwitchesAllow) {
    const LogFileCase& c = GetParam();
    ScopedDriveC drive;
    if (c.createDirectory) drive.CreateDebugDir();
    if (c.createLogFile) drive.CreateDebugFile("Log.txt");
    // Read-only for everyone (on Windows: the read-only attribute).
    if (c.readOnlyLogFile) {
        namespace fs = std::filesystem;
        // By default fs::permissions replaces the existing bits, so listing the read bits alone
        // takes write access from everyone.
        fs::permissions(drive.debugDir() / "Log.txt",
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }

    testing::internal::CaptureStdout();
    const bool logged = WriteDebugLog("f.cpp", 7, "ASSERT FAILED: (x)", "%s", "");
    const std::string out = testing::internal::GetCapturedStdout();

    // The return value tells whether the line reached the log file, not whether it was printed:
    // with the directory alone the line appears on standard output and the result is false.
    EXPECT_EQ(logged, c.expectLogged);
    EXPECT_EQ(!out.empty(), c.expectStdout);
    if (c.createLogFile) {
        const std::string log = ReadFile(drive.debugDir() / "Log.txt");
        // The file must hold exactly what was printed, timestamp included, or stay empty when
        // writing was refused.
        EXPECT_EQ(log, c.expectLogged ? out : std::string());
    } else {
        // The log file is never created.
        EXPECT_FALSE(std::filesystem::exists(drive.debugDir() / "Log.txt"));
    }
}

// Each case turns on one more condition than the one before. The last shows that a log that cannot
// be written costs only the file entry, not the printed line.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogDestinations,
    testing::Values(LogFileCase{"NoDirectory", false, false, false, false, false},
                    LogFileCase{"DirectoryOnly", true, false, false, true, false},
                    LogFileCase{"DirectoryAndLogFile", true, true, false, true, true},
                    LogFileCase{"ReadOnlyLogFile", true, true, true, true, false}),
    [](const testing::TestParamInfo<LogFileCase>& info) { return std::string(info.param.name); });

TEST(WriteDebugLog, AppendsToAnExistingLog) {
    ScopedDriveC drive;
    drive.CreateDebugDir();
    drive.CreateDebugFile("Log.txt");
    testing::internal::CaptureStdout();
    EXPECT_TRUE(WriteDebugLog("f.cpp", 1, "first", "%s", ""));
    EXPECT_TRUE(WriteDebugLog("f.cpp", 2, "second", "%s", ""));
    const std::string out = testing::internal::GetCapturedStdout();
    // One comparison covers both calls: had the second replaced the first instead of appending,
    // the file would lack a line that was printed.
    EXPECT_EQ(ReadFile(drive.debugDir() / "Log.txt"), out);
    EXPECT_NE(out.find("first\n"), std::string::npos);
    EXPECT_NE(out.find("second\n"), std::string::npos);
}

#ifndef _WIN32
// A FIFO at the log's name would hold the analysis until someone read it: the line still goes
// to standard output, the log is skipped, and nothing goes into the FIFO. (The test holds
// both ends, so that no open of it could wait.)
TEST(WriteDebugLog, ALogThatIsAFifoIsNotWritten) {
    ScopedDriveC drive;
    drive.CreateDebugDir();
    const std::filesystem::path log = drive.debugDir() / "Log.txt";
    ASSERT_EQ(mkfifo(log.c_str(), 0600), 0);
    // O_RDWR makes this one descriptor both reader and writer of the FIFO. O_NONBLOCK keeps the
    // read at the end from waiting on an empty pipe.
    const int end = open(log.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(end, 0);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(WriteDebugLog("f.cpp", 3, "line", "%s", ""));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("line\n"), std::string::npos) << out;
    char byte;
    // An empty pipe that still has a writer, here the test's own descriptor, makes a non-blocking
    // read fail with -1. A count of 1 would mean that the line was written into it.
    EXPECT_EQ(read(end, &byte, 1), -1) << "the line went into the FIFO";
    close(end);
}
#endif

TEST(TavloAssert, PassingCheckWritesNothing) {
    ScopedDriveC drive;
    // The directory exists, so output is possible and the silence comes from the check having
    // passed.
    drive.CreateDebugDir();
    testing::internal::CaptureStdout();
    TAVLOASSERT(1 + 1 == 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(TavloAssert, FailedCheckLogsTheExpressionAsWritten) {
    ScopedDriveC drive;
    drive.CreateDebugDir();
    // The name matters: the macro logs the expression's source text, so the variable must be
    // spelled as in the expected line.
    const int m_nChannels = 6;
    testing::internal::CaptureStdout();
    TAVLOASSERT(1 == m_nChannels || 2 == m_nChannels);
    const std::string out = testing::internal::GetCapturedStdout();
    // The tab in front and the newline behind show that the message follows the location directly
    // and that no details label is added when none are given.
    EXPECT_NE(out.find("\tASSERT FAILED: (1 == m_nChannels || 2 == m_nChannels)\n"),
              std::string::npos)
        << out;
    // The location is that of the check itself, reduced to the file name.
    EXPECT_NE(out.find("WriteDebugLogTest.cpp("), std::string::npos);
}

TEST(TavloAssert, FailedCheckWithDetailsFormatsThem) {
    ScopedDriveC drive;
    drive.CreateDebugDir();
    const short m_sampleMin = 0, m_sampleMax = 0;
    testing::internal::CaptureStdout();
    TAVLOASSERT(m_sampleMin != m_sampleMax,
                "Audio file is silent!  m_sampleMin = %d, m_sampleMax = %d", int(m_sampleMin),
                int(m_sampleMax));
    const std::string out = testing::internal::GetCapturedStdout();
    // Covers the whole path from the format string: both numbers are filled in, and the label
    // joins the details to the failed expression.
    EXPECT_NE(out.find("\tASSERT FAILED: (m_sampleMin != m_sampleMax) DETAILS: Audio file is "
                       "silent!  m_sampleMin = 0, m_sampleMax = 0\n"),
              std::string::npos)
        << out;
}

TEST(TavloAssert, WithoutDebugDirectoryNothingIsWritten) {
    // CreateDebugDir is left out on purpose here. The failed check stays silent, and the test
    // reaching its last line shows that a failure does not end the program.
    ScopedDriveC drive;
    testing::internal::CaptureStdout();
    TAVLOASSERT(false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
