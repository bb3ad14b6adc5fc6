/*
 * Checks what a failed assertion shows and what happens after each answer, without opening a real
 * box. BoxRecorder takes the place of the user: it answers every box with a fixed button and keeps
 * what was shown. ScopedDriveC supplies the debug directory, where ShowAssertDialog.txt switches
 * the box on and Log.txt switches logging on. A test therefore sets up the drive and the recorder
 * first, triggers the failure, and reads the recorder while it is still alive.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "TestSupport.h"
#include "diagnostics/TavloAssert.h"
#include "platform/DebugBreak.h"
#include "platform/MessageBox.h"

namespace {

using tavlotest::ScopedDriveC;

// Holds the latest box only; the strings are copies, so they outlast the call that showed them.
struct ShownBox {
    int count = 0;
    std::string text;
    std::string caption;
    UINT type = 0;
};

// Answers every box with `answer` and records what was shown.
class BoxRecorder {
  public:
    // The responder captures this object's address, so the recorder has to stay where it is for as
    // long as the responder is installed.
    explicit BoxRecorder(int answer) {
        SetMessageBoxResponder([this, answer](const char* text, const char* caption, UINT type) {
            ++box.count;
            box.text = text;
            box.caption = caption;
            box.type = type;
            return answer;
        });
    }
    // Installing an empty responder prevents a later box from calling into a destroyed recorder.
    ~BoxRecorder() { SetMessageBoxResponder({}); }
    ShownBox box;
};

TEST(ReportAssertFailure, WithoutSwitchFileShowsNoBox) {
    ScopedDriveC drive;
    drive.CreateDebugDir();
    // Installed although no box is expected: it does the counting.
    BoxRecorder recorder(IDIGNORE);
    ReportAssertFailure("/src/x.cpp", 5, "a > b", false, nullptr);
    EXPECT_EQ(recorder.box.count, 0);
}

struct BoxTextCase {
    const char* name;
    bool logged;
    const char* details;  // null: the check has no details
    std::string expected;
};

class AssertBoxText : public testing::TestWithParam<BoxTextCase> {};

// The logged flag is passed straight to ReportAssertFailure, so the wording follows the argument
// and no Log.txt is created here.
TEST_P(AssertBoxText, ComposesTheMessage) {
    const BoxTextCase& c = GetParam();
    ScopedDriveC drive;
    drive.CreateDebugFile("ShowAssertDialog.txt");
    BoxRecorder recorder(IDIGNORE);
    // Details travel as an argument to "%s", so a percent sign in them would be printed as it is.
    // A null format stands for no details.
    if (c.details != nullptr) {
        ReportAssertFailure("/src/music/AnalyseSong.cpp", 42, "m_sampleMin != m_sampleMax",
                            c.logged, "%s", c.details);
    } else {
        ReportAssertFailure("/src/music/AnalyseSong.cpp", 42, "m_sampleMin != m_sampleMax",
                            c.logged, nullptr);
    }
    ASSERT_EQ(recorder.box.count, 1);
    EXPECT_EQ(recorder.box.text, c.expected);
    EXPECT_EQ(recorder.box.caption, "TAVLOASSERT failed!");
    EXPECT_EQ(recorder.box.type, MB_ABORTRETRYIGNORE | MB_ICONERROR);
}

// The comparison is exact, tabs and line breaks included. Details follow the expression after a
// single line break, while the logging sentence is set off by an empty line.
const std::string kHead =
    "Debug assertion failed!\n\nFile:\t/src/music/AnalyseSong.cpp\nLine:\t42\nExpr:\t"
    "m_sampleMin != m_sampleMax";
const std::string kTail = "\n\n(Press Retry to debug the application.)";

INSTANTIATE_TEST_SUITE_P(
    Cases, AssertBoxText,
    testing::Values(
        BoxTextCase{"NotLogged", false, nullptr,
                    kHead + "\n\nCreate C:\\TavloDebug\\Log.txt to log assert failures." + kTail},
        BoxTextCase{"Logged", true, nullptr,
                    kHead + "\n\nFailure has been logged to C:\\TavloDebug\\Log.txt" + kTail},
        BoxTextCase{"LoggedWithDetails", true, "Audio file is silent!",
                    kHead + "\nDetails:\tAudio file is silent!" +
                        "\n\nFailure has been logged to C:\\TavloDebug\\Log.txt" + kTail}),
    [](const testing::TestParamInfo<BoxTextCase>& info) { return std::string(info.param.name); });

TEST(ReportAssertFailure, OverlongTextStaysInsideTheBuffer) {
    ScopedDriveC drive;
    drive.CreateDebugFile("ShowAssertDialog.txt");
    BoxRecorder recorder(IDIGNORE);
    const std::string details(3000, 'd');
    ReportAssertFailure("f.cpp", 1, "x", false, "%s", details.c_str());
    ASSERT_EQ(recorder.box.count, 1);
    // 1023 characters and the terminating null fill 1024 bytes, so 3000 characters of details must
    // be cut.
    EXPECT_EQ(recorder.box.text.size(), 1023u);
}

// Goes through the macro, which finds out for itself whether logging is on. The answer has to be
// Ignore so that the second assertion is reached.
TEST(TavloAssert, BoxSaysWhetherTheFailureWasLogged) {
    ScopedDriveC drive;
    drive.CreateDebugFile("ShowAssertDialog.txt");
    BoxRecorder recorder(IDIGNORE);
    testing::internal::CaptureStdout();
    TAVLOASSERT(2 < 1);
    drive.CreateDebugFile("Log.txt");
    // Copied now, because the next box overwrites the recorder's text.
    const std::string first = recorder.box.text;
    TAVLOASSERT(2 < 1);
    testing::internal::GetCapturedStdout();
    EXPECT_NE(first.find("Create C:\\TavloDebug\\Log.txt"), std::string::npos);
    EXPECT_NE(recorder.box.text.find("Failure has been logged to"), std::string::npos);
    EXPECT_NE(recorder.box.text.find("Expr:\t2 < 1"), std::string::npos);
    EXPECT_EQ(recorder.box.count, 2);
}

struct AnswerCase {
    int answer;
    bool breaks;  // triggers the debugger breakpoint
};

class AssertAnswers : public testing::TestWithParam<AnswerCase> {};

// Retry breaks into the debugger (none is attached here, so the break only notes that) and
// Ignore does not; both continue after the check.
TEST_P(AssertAnswers, ExecutionContinuesAfterTheCheck) {
    // With a debugger attached, the Retry case would really stop at the breakpoint.
    if (IsDebuggerPresent()) GTEST_SKIP() << "running under a debugger";
    ScopedDriveC drive;
    drive.CreateDebugFile("ShowAssertDialog.txt");
    BoxRecorder recorder(GetParam().answer);
    bool reached = false;
    testing::internal::CaptureStderr();
    TAVLOASSERT(false);
    reached = true;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(reached);
    EXPECT_EQ(recorder.box.count, 1);
    // Comparing the two truth values checks both directions: Retry must leave the note and Ignore
    // must not.
    EXPECT_EQ(err.find("no debugger") != std::string::npos, GetParam().breaks) << err;
}

INSTANTIATE_TEST_SUITE_P(RetryAndIgnore, AssertAnswers,
                         testing::Values(AnswerCase{IDRETRY, true}, AnswerCase{IDIGNORE, false}),
                         [](const testing::TestParamInfo<AnswerCase>& info) {
                             return std::string(info.param.answer == IDRETRY ? "Retry" : "Ignore");
                         });

// Through the runtime's normal exit: the exit handlers run.
TEST(TavloAssertDeathTest, AbortEndsTheProcessWithAFailureCode) {
    // This style runs the test binary afresh for the child process instead of continuing in a bare
    // fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The code and the text are both needed. Had the assertion returned, the handler would still
    // run but the code would be 0; an abrupt end would skip the handler.
    EXPECT_EXIT(
        {
            ScopedDriveC drive;
            drive.CreateDebugFile("ShowAssertDialog.txt");
            BoxRecorder recorder(IDABORT);
            std::atexit([] { std::fputs("exit handler ran", stderr); });
            TAVLOASSERT(false);
            std::exit(0);  // not reached
        },
        testing::ExitedWithCode(3), "exit handler ran");
}

TEST(MessageBox, WithoutTerminalAnswersIgnore) {
    // Under the test runner standard input is not a terminal (CI gives none).
    if (isatty(0)) GTEST_SKIP() << "standard input is a terminal";
    // No responder is installed here, so this exercises MessageBoxA's own fallback, which writes
    // the box to standard error.
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", MB_ABORTRETRYIGNORE | MB_ICONERROR),
              IDIGNORE);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("caption"), std::string::npos);
    EXPECT_NE(err.find("text"), std::string::npos);
}

}  // namespace
