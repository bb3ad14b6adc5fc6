// Choosing the markers: kinds, strength, gap, every Nth beat, offset, one per frame, the
// closing hint, and the silence gate over the song's measured level.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "markers/MarkerChoice.h"
#include "markers/SongLevel.h"

namespace {

struct Hints {
    std::vector<float> cutTimes, cutStrengths, flashTimes, flashStrengths;
    BeatGrid grid;
    double songSeconds = 10;

    MarkerHints View(const SongLevel* level = nullptr) const {
        return {cutTimes, cutStrengths, flashTimes, flashStrengths, &grid, songSeconds, level};
    }
};

MarkerChoice Only(bool cuts, bool flashes, bool beats) {
    MarkerChoice choice;
    choice.cuts = cuts;
    choice.flashes = flashes;
    choice.beats = beats;
    choice.silenceGateDbfs.reset();
    return choice;
}

std::vector<double> Times(const std::vector<Marker>& markers) {
    std::vector<double> times;
    for (const Marker& marker : markers) times.push_back(marker.time);
    return times;
}

Hints Sample() {
    Hints hints;
    hints.cutTimes = {1.0f, 1.3f, 2.0f, 10.0f};  // the last closes the song
    hints.cutStrengths = {0.5f, 0.9f, 0.2f, 1.0f};
    hints.flashTimes = {1.5f, 4.0f};
    hints.flashStrengths = {0.7f, 1.0f};
    hints.grid.periodSeconds = 0.5;
    for (int i = 0; i < 6; ++i) hints.grid.beats.push_back({0.25 + 0.5 * i, 0.1f * (i + 1)});
    return hints;
}

TEST(MarkerChoiceTest, KindsAndTheirTexts) {
    const Hints hints = Sample();
    const auto cuts = ChooseMarkers(hints.View(), Only(true, false, false));
    ASSERT_EQ(cuts.size(), 3u);  // without the closing hint at the song's end
    EXPECT_EQ(cuts[1].text, "cut 0.90");
    EXPECT_FLOAT_EQ(static_cast<float>(cuts[1].time), 1.3f);
    const auto flashes = ChooseMarkers(hints.View(), Only(false, true, false));
    ASSERT_EQ(flashes.size(), 2u);
    EXPECT_EQ(flashes[0].kind, MarkerKind::flash);
    EXPECT_EQ(flashes[1].text, "flash 1.00");
    const auto beats = ChooseMarkers(hints.View(), Only(false, false, true));
    ASSERT_EQ(beats.size(), 6u);
    EXPECT_EQ(beats[2].text, "beat 0.30");
    // The default: cuts and beats, in time order.
    const MarkerChoice defaults;
    EXPECT_TRUE(defaults.cuts && defaults.beats && !defaults.flashes);
    const auto both = ChooseMarkers(hints.View(), Only(true, false, true));
    EXPECT_EQ(both.size(), 9u);
    EXPECT_TRUE(std::is_sorted(both.begin(), both.end(),
                               [](const Marker& a, const Marker& b) { return a.time < b.time; }));
}

TEST(MarkerChoiceTest, StrengthGapEveryNthAndOffset) {
    const Hints hints = Sample();
    struct Case {
        const char* name;
        float minStrength;
        double gap;
        int nth;
        double offset;
        std::vector<double> cuts;   // chosen times of cuts only
        std::vector<double> beats;  // and of beats only
    };
    const Case cases[] = {
        {"all", 0, 0, 1, 0, {1.0, 1.3, 2.0}, {0.25, 0.75, 1.25, 1.75, 2.25, 2.75}},
        {"strength", 0.5f, 0, 1, 0, {1.0, 1.3}, {2.25, 2.75}},
        // 1.0 and 1.3 are 0.3 apart: the stronger (1.3) stays, 2.0 is 0.7 from it.
        {"gap", 0, 0.5, 1, 0, {1.3, 2.0}, {0.25, 0.75, 1.25, 1.75, 2.25, 2.75}},
        // Beats 0.5 apart with a gap of 0.6: the strongest (2.75) first, then every other.
        {"beat gap", 0, 0.6, 1, 0, {1.3, 2.0}, {0.75, 1.75, 2.75}},
        {"every 2nd", 0, 0, 2, 0, {1.0, 1.3, 2.0}, {0.25, 1.25, 2.25}},
        {"every 4th", 0, 0, 4, 0, {1.0, 1.3, 2.0}, {0.25, 2.25}},
        {"later", 0, 0, 1, 0.5, {1.5, 1.8, 2.5}, {0.75, 1.25, 1.75, 2.25, 2.75, 3.25}},
        // Moved before 0: dropped.
        {"earlier", 0, 0, 1, -1.1, {0.2, 0.9}, {0.15, 0.65, 1.15, 1.65}},
    };
    for (const Case& c : cases) {
        for (const bool beats : {false, true}) {
            MarkerChoice choice = Only(!beats, false, beats);
            choice.minStrength = c.minStrength;
            choice.minGapSeconds = c.gap;
            choice.everyNthBeat = c.nth;
            choice.offsetSeconds = c.offset;
            const std::vector<double> times = Times(ChooseMarkers(hints.View(), choice));
            const std::vector<double>& expected = beats ? c.beats : c.cuts;
            ASSERT_EQ(times.size(), expected.size()) << c.name << (beats ? " beats" : " cuts");
            for (size_t i = 0; i < times.size(); ++i)
                EXPECT_NEAR(times[i], expected[i], 1e-6) << c.name << " #" << i;
        }
    }
}

// The gap is kept per kind (a flash may sit beside a cut); one frame holds one marker, the
// stronger, whatever their kinds.
TEST(MarkerChoiceTest, GapPerKindOneMarkerPerFrame) {
    Hints hints;
    hints.cutTimes = {1.00f, 2.00f};
    hints.cutStrengths = {0.4f, 0.9f};
    hints.flashTimes = {1.05f, 2.01f};  // 2.01 lies in 2.00's frame at 25 fps
    hints.flashStrengths = {0.8f, 1.0f};
    MarkerChoice choice = Only(true, true, false);
    choice.minGapSeconds = 0.5;
    auto markers = ChooseMarkers(hints.View(), choice);
    ASSERT_EQ(markers.size(), 3u);
    EXPECT_EQ(markers[0].kind, MarkerKind::cut);
    EXPECT_EQ(markers[1].kind, MarkerKind::flash);
    EXPECT_EQ(markers[2].text, "flash 1.00");
    // At 24 fps 1.00 and 1.05 share frame 24 too... (1.05 * 24 = 25.2): they do not.
    choice.fps = {24, 1};
    EXPECT_EQ(ChooseMarkers(hints.View(), choice).size(), 3u);
    choice.fps = {10, 1};  // not an editor's rate, but it puts 1.00 and 1.05 in one frame
    markers = ChooseMarkers(hints.View(), choice);
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(markers[0].text, "flash 0.80");
    // At equal strength the earlier marker stays, then cut before flash.
    hints.flashStrengths = {0.4f, 0.9f};
    hints.flashTimes = {1.0f, 2.0f};
    markers = ChooseMarkers(hints.View(), Only(true, true, false));
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(markers[0].kind, MarkerKind::cut);
}

TEST(MarkerChoiceTest, TimesNoTimelineHolds) {
    Hints hints;
    hints.cutTimes = {NAN, 1.0f, 90000.0f, INFINITY, 1e30f};
    hints.cutStrengths = {1, 1, 1, 1, 1};
    hints.songSeconds = 2e30;
    hints.grid = {};
    const auto markers = ChooseMarkers(hints.View(), Only(true, false, true));
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_EQ(markers[0].time, 1.0);
    // No beats without a grid, no cut from an empty list.
    EXPECT_TRUE(ChooseMarkers(MarkerHints{}, MarkerChoice{}).empty());
}

// A song: a full-scale-quarter tone with a silent second and a second of +-1 dither.
std::vector<int16_t> GatedSong(int rate, int channels) {
    std::vector<int16_t> pcm;
    uint32_t noise = 12345;
    for (int i = 0; i < 4 * rate; ++i) {
        const double t = static_cast<double>(i) / rate;
        int16_t sample = 0;
        if (t < 1.0 || t >= 3.0) {
            sample = static_cast<int16_t>(8192 * std::sin(2 * std::numbers::pi * 440 * t));
        } else if (t >= 2.0) {
            noise = noise * 1664525u + 1013904223u;
            sample = static_cast<int16_t>(static_cast<int>((noise >> 16) % 3) - 1);
        }
        for (int c = 0; c < channels; ++c) pcm.push_back(sample);
    }
    return pcm;
}

TEST(SongLevelTest, MeasuresTheWindowAroundATime) {
    for (const int channels : {1, 2}) {
        const std::vector<int16_t> pcm = GatedSong(44100, channels);
        SongLevel whole(44100);
        whole.Feed(pcm, channels);
        SongLevel pieces(44100);
        for (size_t at = 0; at < pcm.size();) {
            const size_t frames = std::min<size_t>(777, (pcm.size() - at) / channels);
            pieces.Feed(std::span(pcm).subspan(at, frames * channels), channels);
            at += frames * channels;
        }
        EXPECT_NEAR(whole.Seconds(), 4.0, 1e-9);
        const double tone = 20 * std::log10(0.25 / std::sqrt(2.0));  // -15.05 dBFS
        for (const double t : {0.5, 3.5}) EXPECT_NEAR(whole.LevelDbfs(t), tone, 0.05) << t;
        EXPECT_EQ(whole.LevelDbfs(1.5), SongLevel::kSilenceDbfs);
        // +-1 with each of -1, 0, 1 equally likely: RMS sqrt(2/3) of a step.
        EXPECT_NEAR(whole.LevelDbfs(2.5), 20 * std::log10(std::sqrt(2.0 / 3) / 32768), 0.3);
        // Half a window of tone beside silence: 6 dB down.
        EXPECT_NEAR(whole.LevelDbfs(1.0), tone - 3.0, 0.3);
        EXPECT_EQ(whole.LevelDbfs(-1.0), SongLevel::kSilenceDbfs);
        EXPECT_EQ(whole.LevelDbfs(9.0), SongLevel::kSilenceDbfs);
        EXPECT_EQ(whole.LevelDbfs(NAN), SongLevel::kSilenceDbfs);
        for (const double t : {0.0, 0.5, 1.03, 2.5, 3.99})
            EXPECT_EQ(pieces.LevelDbfs(t), whole.LevelDbfs(t)) << t;
    }
}

// Full scale, where pairs of the lowest sample overflow 32-bit sums of squares.
TEST(SongLevelTest, FullScaleExactly) {
    struct Case {
        std::vector<int16_t> cycle;
        double meanSquare;  // relative to full scale
    };
    const Case cases[] = {
        {{-32768}, 1.0},
        {{-32768, 32767}, (32768.0 * 32768 + 32767.0 * 32767) / 2 / (32768.0 * 32768)},
        {{-32768, -32768, 0, 16384, -32768},
         (3 * 32768.0 * 32768 + 16384.0 * 16384) / 5 / (32768.0 * 32768)},
    };
    for (const Case& c : cases) {
        std::vector<int16_t> pcm;
        while (pcm.size() < 48000) pcm.insert(pcm.end(), c.cycle.begin(), c.cycle.end());
        pcm.resize(48000 - 48000 % c.cycle.size());
        SongLevel level(48000);
        level.Feed(std::span(pcm).subspan(0, 4801), 1);  // a chunk of odd length
        level.Feed(std::span(pcm).subspan(4801), 1);
        // Blocks keep float sums (1e-7 of a block); a square taken as 32767^2 would be off
        // by 2.6e-4 dB, and a sum overflowed in 32 bits by far more.
        EXPECT_NEAR(level.LevelDbfs(0.5), 10 * std::log10(c.meanSquare), 1e-5) << c.cycle.size();
    }
}

TEST(MarkerChoiceTest, SilenceGateDropsHintsInQuietStretches) {
    const std::vector<int16_t> pcm = GatedSong(22050, 1);
    SongLevel level(22050);
    level.Feed(pcm, 1);
    Hints hints;
    hints.cutTimes = {0.5f, 1.5f, 2.5f, 3.5f};
    hints.cutStrengths = {1, 1, 1, 1};
    hints.flashTimes = {1.6f, 3.6f};
    hints.flashStrengths = {1, 1};
    hints.grid.beats = {{1.7, 1.0f}, {3.7, 1.0f}};
    hints.songSeconds = 4;
    MarkerChoice choice = Only(true, true, true);
    choice.silenceGateDbfs = kDefaultSilenceGateDbfs;
    EXPECT_EQ(Times(ChooseMarkers(hints.View(&level), choice)),
              (std::vector<double>{0.5, 3.5, 3.6f, 3.7}));
    // A gate above the tone drops everything; no gate, or no level at hand, keeps all.
    choice.silenceGateDbfs = -10.0;
    EXPECT_TRUE(ChooseMarkers(hints.View(&level), choice).empty());
    choice.silenceGateDbfs.reset();
    EXPECT_EQ(ChooseMarkers(hints.View(&level), choice).size(), 8u);
    choice.silenceGateDbfs = kDefaultSilenceGateDbfs;
    EXPECT_EQ(ChooseMarkers(hints.View(nullptr), choice).size(), 8u);
}

}  // namespace
