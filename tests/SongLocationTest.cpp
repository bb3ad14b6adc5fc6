/*
 * Checks how SongLocation turns a pattern into a name for each song: accepted patterns are parsed
 * and asked for songs 0 and 12, refused ones must give no location and a reason.
 */
#include <gtest/gtest.h>

#include "SongLocation.h"

namespace {

struct Named {
    const char* pattern;
    bool hasIndex;
    const char* song0;
    const char* song12;
};

class SongLocationNames : public ::testing::TestWithParam<Named> {};

TEST_P(SongLocationNames, GiveEachSongItsName) {
    std::string why;
    const auto location = SongLocation::Parse(GetParam().pattern, why);
    ASSERT_TRUE(location) << why;
    EXPECT_EQ(location->HasIndex(), GetParam().hasIndex);
    EXPECT_EQ(location->For(0), GetParam().song0);
    EXPECT_EQ(location->For(12), GetParam().song12);
}

// A doubled percent sign yields one and is no index, so 100%%.json names every song alike. %03d
// pads 12 to 012, while %01d leaves both its digits.
INSTANTIATE_TEST_SUITE_P(
    Patterns, SongLocationNames,
    ::testing::Values(Named{"song.json", false, "song.json", "song.json"},
                      Named{"song-%d.json", true, "song-0.json", "song-12.json"},
                      Named{"%03d", true, "000", "012"},
                      Named{"/a/%d/b%%.json", true, "/a/0/b%.json", "/a/12/b%.json"},
                      Named{"100%%.json", false, "100%.json", "100%.json"},
                      Named{"x%01d", true, "x0", "x12"}));

class SongLocationRefused : public ::testing::TestWithParam<const char*> {};

// A name is never a printf format: every other directive is refused.
TEST_P(SongLocationRefused, IsRefusedWithAReason) {
    std::string why;
    EXPECT_FALSE(SongLocation::Parse(GetParam(), why));
    EXPECT_FALSE(why.empty());
}

// Near misses of %03d are refused as well: a width without the zero (%5d), a zero width (%00d) and
// a width of 21 (%021d).
INSTANTIATE_TEST_SUITE_P(Patterns, SongLocationRefused,
                         ::testing::Values("%s.json", "%d-%d.json", "%n", "song%", "%5d", "%00d",
                                           "%021d", "%ld", "%x"));

}  // namespace
