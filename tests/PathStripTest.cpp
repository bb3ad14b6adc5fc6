/*
 * Runs PathStripPathA over a table of paths, copying each into a writable buffer first because the
 * function edits its argument in place.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/PathStrip.h"

namespace {

struct StripCase {
    const char* in;
    const char* out;
};

class PathStrip : public testing::TestWithParam<StripCase> {};

TEST_P(PathStrip, KeepsTheLastComponent) {
    char buffer[260];
    std::snprintf(buffer, sizeof buffer, "%s", GetParam().in);
    PathStripPathA(buffer);
    EXPECT_STREQ(buffer, GetParam().out);
}

// A separator at the very end does not split: "c:\dir\" keeps "dir\" rather than becoming empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, PathStrip,
    testing::Values(StripCase{"/work/main/music/AnalyseSong.cpp", "AnalyseSong.cpp"},
                    StripCase{"c:\\src\\MusicAnalyserInputPin.cpp", "MusicAnalyserInputPin.cpp"},
                    StripCase{"plain.cpp", "plain.cpp"}, StripCase{"c:\\dir\\", "dir\\"},
                    StripCase{"", ""}));

}  // namespace
