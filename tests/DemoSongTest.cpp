/*
 * Checks the generated song against its parameters: length, dependence on the seed, equality of
 * streamed and whole output, rhythm and level. The rhythm is judged by comparing the energy just
 * after an expected onset with that just before it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "DemoSong.h"

namespace {

// Mean square of channel 0 over [from, to) seconds, of the samples or of their first
// difference (which keeps mostly the high frequencies).
double Energy(const std::vector<int16_t>& song, const DemoSongParams& p, double from, double to,
              bool highOnly) {
    const size_t first = static_cast<size_t>(from * p.rate);
    const size_t last = static_cast<size_t>(to * p.rate);
    double sum = 0;
    // Starts one frame into the window so that the difference with frame f - 1 stays inside it.
    for (size_t f = first + 1; f < last; ++f) {
        double x = song[f * p.channels];
        if (highOnly) x -= song[(f - 1) * p.channels];
        sum += x * x;
    }
    return sum / static_cast<double>(last - first);
}

TEST(DemoSong, HasTheAskedLengthAndLayout) {
    // 1.5 s at 22050 Hz is 33075 frames, and the vector holds one value per channel for each.
    for (int channels : {1, 2}) {
        DemoSongParams p{.durationSeconds = 1.5, .bpm = 120, .rate = 22050, .channels = channels};
        EXPECT_EQ(GenerateDemoSong(p).size(), size_t(33075) * channels);
    }
}

TEST(DemoSong, IsDeterministicForItsSeed) {
    DemoSongParams p{.durationSeconds = 2.0};
    EXPECT_EQ(GenerateDemoSong(p), GenerateDemoSong(p));
    DemoSongParams other = p;
    other.seed = p.seed + 1;
    EXPECT_NE(GenerateDemoSong(p), GenerateDemoSong(other));
}

TEST(DemoSong, StreamGivesTheSameSamplesAsTheWholeSong) {
    DemoSongParams p{.durationSeconds = 1.0, .rate = 8000};
    DemoSongStream stream(p);
    std::vector<int16_t> streamed;
    while (stream.Read(streamed)) {
    }
    EXPECT_EQ(streamed, GenerateDemoSong(p));
    EXPECT_EQ(stream.Format().rate, 8000);
    EXPECT_EQ(stream.Format().channels, 2);
    EXPECT_DOUBLE_EQ(stream.Origin().durationSeconds, 1.0);
}

class DemoSongRhythm : public ::testing::TestWithParam<double> {};

TEST_P(DemoSongRhythm, BurstsOnTheBeatsAndClicksBetweenThem) {
    DemoSongParams p{.durationSeconds = 6.0, .bpm = GetParam()};
    const auto song = GenerateDemoSong(p);
    const double beat = 60.0 / p.bpm;
    // Beat 0 is left out because nothing precedes it to compare with, and the upper bound keeps
    // the off-beat window inside the song. At 120 BPM a beat lasts 0.5 s, so k runs from 1 to 10.
    for (int k = 1; (k + 1) * beat < p.durationSeconds; ++k) {
        const double onset = k * beat;
        EXPECT_GT(Energy(song, p, onset, onset + 0.04, false),
                  10 * Energy(song, p, onset - 0.05, onset - 0.01, false))
            << "beat " << k;
        const double offBeat = onset + beat / 2;
        // The click is measured on the first difference, so the low-frequency tail of the beat
        // before it counts for little on either side.
        EXPECT_GT(Energy(song, p, offBeat, offBeat + 0.01, true),
                  10 * Energy(song, p, offBeat - 0.06, offBeat - 0.02, true))
            << "off-beat " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Tempi, DemoSongRhythm, ::testing::Values(90.0, 120.0, 140.0));

TEST(DemoSong, UsesTheRangeWithoutClipping) {
    const auto song = GenerateDemoSong({.durationSeconds = 4.0});
    int peak = 0;
    int clipped = 0;
    for (int16_t s : song) {
        peak = std::max(peak, std::abs(int(s)));
        clipped += s == 32767 || s == -32768;
    }
    // The lower bound catches a song that is nearly silent, which the clipping count alone would
    // let pass.
    EXPECT_GT(peak, 8000);
    EXPECT_EQ(clipped, 0);
}

}  // namespace
