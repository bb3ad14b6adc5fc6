/*
 * Checks that DebugBreak() returns to its caller and mentions the missing debugger on stderr when
 * none is attached.
 */
#include <gtest/gtest.h>

#include "platform/DebugBreak.h"

namespace {

TEST(DebugBreak, WithoutDebuggerTheProcessGoesOn) {
    if (IsDebuggerPresent()) GTEST_SKIP() << "running under a debugger";
    testing::internal::CaptureStderr();
    DebugBreak();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no debugger"), std::string::npos);
}

}  // namespace
