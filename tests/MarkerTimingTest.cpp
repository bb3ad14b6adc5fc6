// Frame rates, the frame a time falls on, SMPTE timecode (drop-frame included) and MLT's
// clock: the arithmetic every frame-based marker format rests on.
#include <gtest/gtest.h>

#include <cmath>

#include "markers/FrameRate.h"
#include "markers/Timecode.h"

namespace {

// EXPECT_TRUE is not fatal, so after a refused text the test goes on with whatever rate
// ParseFrameRate left.
FrameRate Rate(const char* text) {
    FrameRate rate;
    std::string why;
    EXPECT_TRUE(ParseFrameRate(text, rate, why)) << why;
    return rate;
}

TEST(FrameRateTest, AcceptsEditorsRatesAsNamesAndFractions) {
    struct Case {
        const char* text;
        int num;
        int den;
        bool drop;
    };
    // Fractions are compared in lowest terms: 50/2 must come out as 25/1. A fractional rate is not
    // always drop-frame, as 24000/1001 shows.
    const Case cases[] = {
        {"23.976", 24000, 1001, false}, {"24000/1001", 24000, 1001, false},
        {"24", 24, 1, false},           {"24/1", 24, 1, false},
        {"25", 25, 1, false},           {"50/2", 25, 1, false},
        {"29.97", 30000, 1001, true},   {"30000/1001", 30000, 1001, true},
        {"30", 30, 1, false},           {"50", 50, 1, false},
        {"59.94", 60000, 1001, true},   {"120000/2002", 60000, 1001, true},
        {"60", 60, 1, false},
    };
    for (const Case& c : cases) {
        const FrameRate rate = Rate(c.text);
        EXPECT_EQ(rate.num, c.num) << c.text;
        EXPECT_EQ(rate.den, c.den) << c.text;
        EXPECT_EQ(rate.DropFrame(), c.drop) << c.text;
    }
}

TEST(FrameRateTest, RefusesOtherRatesWithTheList) {
    for (const char* text : {"", "0", "23.98", "29.970", "30.0", "48", "1/0", "0/1", "-25", "25/",
                             "/25", "30000/1002", "25fps", "2.5e1"}) {
        // The rate starts at 50/1 and not at the default 25, so a refusal that reset it or filled
        // in half of it would show below.
        FrameRate rate{50, 1};
        std::string why;
        EXPECT_FALSE(ParseFrameRate(text, rate, why)) << text;
        EXPECT_EQ(rate, (FrameRate{50, 1})) << text;
        EXPECT_NE(why.find("29.97"), std::string::npos) << why;
    }
}

TEST(FrameRateTest, NearestFrame) {
    const FrameRate ntsc{30000, 1001};
    EXPECT_EQ(ntsc.FrameAt(0.0), 0);
    EXPECT_EQ(ntsc.FrameAt(1.0), 30);          // 29.97 frames
    EXPECT_EQ(ntsc.FrameAt(3600.0), 107892);   // an hour
    EXPECT_EQ(FrameRate{}.FrameAt(0.019), 0);  // 0.475 of a frame at 25
    EXPECT_EQ(FrameRate{}.FrameAt(0.021), 1);  // 0.525
    EXPECT_DOUBLE_EQ(ntsc.SecondsAt(30), 1.001);
}

TEST(TimecodeTest, LabelsAtEveryRate) {
    struct Case {
        const char* rate;
        int64_t frame;
        const char* label;
    };
    // Labels count nominal frames: at 23.976, frame 86400 is 3600 * 24 and reads one hour, though
    // 3603.6 s have passed. At 29.97 a minute that skips labels has 1798 frames, so ten minutes
    // take 1800 + 9 * 1798 = 17982. 59.94 skips four labels where 29.97 skips two, which gives
    // 35964.
    const Case cases[] = {
        {"25", 0, "00:00:00:00"},
        {"25", 24, "00:00:00:24"},
        {"25", 25, "00:00:01:00"},
        {"25", 90000, "01:00:00:00"},
        {"24", 86399, "00:59:59:23"},
        {"23.976", 24, "00:00:01:00"},
        {"23.976", 86400, "01:00:00:00"},
        {"30", 1800, "00:01:00:00"},
        {"50", 49, "00:00:00:49"},
        {"60", 216000, "01:00:00:00"},
        // Drop-frame: labels ;00 and ;01 skipped at every minute but the tenth.
        {"29.97", 1799, "00:00:59;29"},
        {"29.97", 1800, "00:01:00;02"},
        {"29.97", 3597, "00:01:59;29"},
        {"29.97", 3598, "00:02:00;02"},
        {"29.97", 17981, "00:09:59;29"},
        {"29.97", 17982, "00:10:00;00"},
        {"29.97", 17983, "00:10:00;01"},
        {"29.97", 19782, "00:11:00;02"},
        {"29.97", 107892, "01:00:00;00"},
        {"59.94", 3599, "00:00:59;59"},
        {"59.94", 3600, "00:01:00;04"},
        {"59.94", 35964, "00:10:00;00"},
        {"59.94", 215784, "01:00:00;00"},
    };
    for (const Case& c : cases) {
        const FrameRate rate = Rate(c.rate);
        EXPECT_EQ(FormatTimecode(c.frame, rate), c.label) << c.rate << " frame " << c.frame;
        EXPECT_EQ(ParseTimecode(c.label, rate), c.frame) << c.rate << " " << c.label;
    }
}

// Every frame of the first eleven minutes gets its own label, each the next one the rate
// counts, and labels read back as their frame; drop-frame labels keep to the wall clock.
TEST(TimecodeTest, LabelsCountEveryFrameInOrder) {
    for (const char* text : {"23.976", "24", "25", "29.97", "30", "50", "59.94", "60"}) {
        const FrameRate rate = Rate(text);
        // At 29.97 this is 19780 frames: nine minute starts that skip labels, and the tenth, which
        // does not.
        const int64_t frames = rate.FrameAt(11 * 60.0);
        int64_t previousLabelFrames = -1;
        for (int64_t frame = 0; frame < frames; ++frame) {
            const std::string label = FormatTimecode(frame, rate);
            ASSERT_EQ(ParseTimecode(label, rate), frame) << text << " " << label;
            // The label as a count of nominal frames only ever grows.
            const int base = rate.TimecodeBase();
            // The fields have fixed places and the separator before the frames is not read, so
            // both label forms work. At base 30, 00:01:00;02 counts as 60 * 30 + 2 = 1802 and the
            // label before it as 1799, so the test asks for growth, not for steps of one.
            const int64_t labelFrames =
                ((std::stoll(label.substr(0, 2)) * 60 + std::stoll(label.substr(3, 2))) * 60 +
                 std::stoll(label.substr(6, 2))) *
                    base +
                std::stoll(label.substr(9, 2));
            ASSERT_GT(labelFrames, previousLabelFrames) << text << " " << label;
            previousLabelFrames = labelFrames;
            // 23.976 is not held to the clock: its labels fall behind by 0.1 percent, about 0.66 s
            // after eleven minutes.
            if (rate.DropFrame()) {
                // Never more than the two labels of 1/30 s dropped at a minute from the
                // real time.
                const double labelSeconds = static_cast<double>(labelFrames) / base;
                // The gap grows until labels are skipped: at 29.97, frame 1799 reads 59.967 s but
                // lies at 60.027 s, 0.06 s apart against a limit of 0.067.
                ASSERT_LE(std::abs(labelSeconds - rate.SecondsAt(frame)), 2.0 / 30 + 1e-9)
                    << text << " " << label;
            }
        }
    }
}

TEST(TimecodeTest, LabelsThatAreNone) {
    const FrameRate df{30000, 1001};
    // The refused labels are the two skipped at minute one, the non-drop separator, frame, minute
    // and second numbers past their ranges, a one-digit hour and a letter among the digits.
    for (const char* label : {"00:01:00;00", "00:01:00;01", "00:00:00:00", "00:00:00;30",
                              "00:60:00;00", "0:00:00;00", "00:00:00;0x", "00:00:60;00"}) {
        EXPECT_EQ(ParseTimecode(label, df), -1) << label;
    }
    EXPECT_EQ(ParseTimecode("00:10:00;00", df), 17982);
    EXPECT_EQ(ParseTimecode("00:00:00;00", FrameRate{25, 1}), -1);
    EXPECT_EQ(ParseTimecode("00:00:00:25", FrameRate{25, 1}), -1);
}

TEST(TimecodeTest, MltClock) {
    EXPECT_EQ(FormatClock(0), "00:00:00.000");
    EXPECT_EQ(FormatClock(1.0405), "00:00:01.041");
    EXPECT_EQ(FormatClock(3723.004), "01:02:03.004");
    // Rounding has to come before the split into fields, so that 59.9996 carries into the minute
    // and does not read 00:00:60.000.
    EXPECT_EQ(FormatClock(59.9996), "00:01:00.000");
}

}  // namespace
