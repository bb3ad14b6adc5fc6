/*
 * Checks the text a plot is labelled with: file names made into valid UTF-8, and durations and
 * tempos formatted for reading, with a phrase where the number is unusable.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "plot/PlotText.h"

namespace {

TEST(PlotTextTest, InvalidUtf8BytesBecomeQuestionMarks) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"song.mp3", "song.mp3"},
        {"Beyonc\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x8e\xb5",
         "Beyonc\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x8e\xb5"},
        {"a\xff"
         "b",
         "a?b"},
        {"cut\xc3", "cut?"},              // truncated sequence
        {"\xc0\xaf", "??"},               // overlong '/'
        {"\xed\xa0\x80", "???"},          // surrogate
        {"\xc3(", "?("},                  // lead without continuation
        {std::string("a\0b", 3), "a?b"},  // Cairo strings end at a zero byte
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SanitiseUtf8(c.in), c.out);
    }
}

// Durations round to tenths: 205.46 s is 3 minutes and 25.46 s, hence "3:25.5". Zero is a valid
// duration but an unknown tempo.
TEST(PlotTextTest, DurationAndTempo) {
    EXPECT_EQ(FormatDuration(0.0), "0:00.0");
    EXPECT_EQ(FormatDuration(0.456), "0:00.5");
    EXPECT_EQ(FormatDuration(12.34), "0:12.3");
    EXPECT_EQ(FormatDuration(205.46), "3:25.5");
    EXPECT_EQ(FormatDuration(NAN), "duration unknown");
    EXPECT_EQ(FormatTempo(120.26f), "120.3 BPM");
    EXPECT_EQ(FormatTempo(0.0f), "tempo unknown");
    EXPECT_EQ(FormatTempo(NAN), "tempo unknown");
}

}  // namespace
