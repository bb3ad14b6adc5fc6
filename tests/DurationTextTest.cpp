// Durations as the summary, the progress bar and the picture show them: rounded to the
// tenth, never truncated.
#include <gtest/gtest.h>

#include <cmath>

#include "hostkit/DurationText.h"

namespace {

TEST(DurationText, RoundsToTheTenth) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0.0, "0:00.0"},      {0.04, "0:00.0"},       {0.05, "0:00.1"},       {0.96, "0:01.0"},
        {29.99, "0:30.0"},    {59.96, "1:00.0"},      {65.25, "1:05.3"},      {65.24, "1:05.2"},
        {3599.94, "59:59.9"}, {3599.96, "1:00:00.0"}, {3723.44, "1:02:03.4"}, {-1.0, "0:00.0"},
        {NAN, "0:00.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(DurationText(c.seconds), c.text) << c.seconds;
}

}  // namespace
