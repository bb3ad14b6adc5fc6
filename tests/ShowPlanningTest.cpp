// The slideshow's planning without rendering: where it cuts, which hints flash, which
// picture each shot shows, and how the command line's lengths and rates read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <tuple>

#include "CutPlanner.h"
#include "FlashPlanner.h"
#include "ProjectXml.h"
#include "ShotPictures.h"
#include "ShowHints.h"
#include "ShowOptions.h"

namespace {

// At this rate a frame lasts 0.04 s, so the frame numbers expected below are seconds times 25.
const FrameRate k25{25, 1};

// A flat curve with a point every half second from 0. The step is exact in binary, so a length
// that is a multiple of 0.5 gets a point at its very end.
std::vector<TimedValue> EvenLoudness(double seconds, double value) {
    std::vector<TimedValue> curve;
    for (double t = 0; t <= seconds; t += 0.5) curve.push_back({t, value});
    return curve;
}

// Checks that the shots lie end to end from frame 0: each must start where the lengths before it
// add up to, and the sum must be the total. The ASSERT leaves only this helper, so a calling test
// goes on after it fails.
void ExpectCovering(const std::vector<Shot>& shots, int64_t total) {
    ASSERT_FALSE(shots.empty());
    int64_t at = 0;
    for (const Shot& shot : shots) {
        EXPECT_EQ(shot.firstFrame, at);
        at += shot.frames;
    }
    EXPECT_EQ(at, total);
}

// Lengths in frames, at 25 to the second. The values are chosen for their arithmetic: plain fits,
// a total that fixed-length shots cannot make, a range only one frame wide, a show too short for
// two shots, and a very small one.
struct BoundsCase {
    int64_t total, minFrames, maxFrames;
};

class CutBoundsTest : public ::testing::TestWithParam<BoundsCase> {};

TEST_P(CutBoundsTest, EveryShotWithinBoundsAndTheShowCovered) {
    const BoundsCase c = GetParam();
    CutPlanInput input;
    input.rate = k25;
    input.totalFrames = c.total;
    input.minFrames = c.minFrames;
    input.maxFrames = c.maxFrames;
    // Hints everywhere, too close for every one to be a cut, some far out of the bounds' reach.
    for (double t = 0.13; t < c.total / 25.0; t += 0.37)
        input.hints.push_back({t, 0.5 + 0.5 * std::fmod(t, 1.0)});
    // Beats fall every 12.5 frames and hints every 9.25, so the planner is offered more cut points
    // than the longer minimum lengths let it use.
    for (double t = 0; t < c.total / 25.0; t += 0.5) input.beats.push_back({t, 0.8});
    input.loudness = EvenLoudness(c.total / 25.0, 0.5);
    const std::vector<Shot> shots = PlanCuts(input);
    ExpectCovering(shots, c.total);
    // Two shots of the minimum length do not fit, so the show must stay whole: 40 frames with a
    // minimum of 25 is less than 50.
    if (c.total < 2 * c.minFrames) {
        EXPECT_EQ(shots.size(), 1u);
        return;
    }
    // A length no number of allowed shots makes gets a shorter last shot, and only then.
    bool reachable = false;
    // k shots can make any total from k * minFrames to k * maxFrames. For 999 frames in shots of
    // 20 to 21, k = 48 spans 960 to 1008, so it is reachable. For 1501 in shots of exactly 50, 30
    // shots end at 1500 and 31 need 1550, so it is not.
    for (int64_t k = 1; k * c.minFrames <= c.total; ++k)
        reachable = reachable || c.total <= k * c.maxFrames;
    for (const Shot& shot : shots) {
        // Comparing addresses picks out the last shot, which works because the loop holds
        // references into the vector. The upper bound below is checked for the last shot as well.
        if (reachable || &shot != &shots.back()) {
            EXPECT_GE(shot.frames, c.minFrames) << "shot at " << shot.firstFrame;
        }
        EXPECT_LE(shot.frames, c.maxFrames) << "shot at " << shot.firstFrame;
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, CutBoundsTest,
                         ::testing::Values(BoundsCase{150, 25, 100}, BoundsCase{1500, 12, 50},
                                           BoundsCase{1501, 50, 50}, BoundsCase{999, 20, 21},
                                           BoundsCase{40, 25, 100}, BoundsCase{7, 1, 3}));

// The strong hints fall on frames 25, 50 and so on to 225, the weak ones 10 frames after each. A
// start divisible by 25 therefore means that the cut took a strong hint, and one on a weak hint
// would leave a remainder of 10. The first shot is passed over because it starts the show rather
// than following a cut.
TEST(CutPlannerTest, CutsOnTheStrongestHintsInReach) {
    CutPlanInput input{k25, 250, {}, {}, EvenLoudness(10, 0.5), 25, 100};
    // Every second a strong hit, with weak ones between.
    for (int s = 1; s < 10; ++s) {
        input.hints.push_back({s * 1.0, 1.0});
        input.hints.push_back({s * 1.0 + 0.4, 0.2});
    }
    const std::vector<Shot> shots = PlanCuts(input);
    ExpectCovering(shots, 250);
    for (size_t i = 1; i < shots.size(); ++i)
        EXPECT_EQ(shots[i].firstFrame % 25, 0) << "cut at frame " << shots[i].firstFrame;
}

TEST(CutPlannerTest, CutsLandOnTheFrameNearestTheirHint) {
    // 1.019 s is frame 25.475: nearest 25; 2.021 s is frame 50.525: nearest 51. Three shots
    // of 24 to 30 frames make the 76.
    CutPlanInput input{k25, 76, {{1.019, 1.0}, {2.021, 1.0}}, {}, EvenLoudness(4, 0.5), 24, 30};
    const std::vector<Shot> shots = PlanCuts(input);
    // Three is the only count that fits: two shots reach at most 60 frames and four need at least
    // 96. Cuts at 25 and 51 give lengths of 25, 26 and 25, all within 24 to 30, so the bounds
    // leave room for both nearest frames.
    ASSERT_EQ(shots.size(), 3u);
    EXPECT_EQ(shots[1].firstFrame, 25);
    EXPECT_EQ(shots[2].firstFrame, 51);
    EXPECT_FLOAT_EQ(shots[1].cutStrength, 1.0);
}

// Loudness steps from 0.1 to 0.9 at 20 s, which is frame 500, while hint strength and spacing stay
// the same. Any difference in shot length between the halves thus comes from the loudness.
TEST(CutPlannerTest, QuietPassagesGetLongerShotsThanLoudOnes) {
    // Hints on every beat throughout; the first half quiet, the second loud.
    CutPlanInput input{k25, 1000, {}, {}, {}, 12, 100};
    for (double t = 0.5; t < 40; t += 0.5) input.hints.push_back({t, 0.8});
    for (double t = 0; t <= 40; t += 0.5) input.loudness.push_back({t, t < 20 ? 0.1 : 0.9});
    const std::vector<Shot> shots = PlanCuts(input);
    ExpectCovering(shots, 1000);
    double quiet = 0, loud = 0;
    int quietCount = 0, loudCount = 0;
    for (const Shot& shot : shots) {
        // A shot that straddles frame 500 meets neither condition and is left out of both
        // averages, since it belongs to both passages.
        if (shot.firstFrame + shot.frames <= 500) quiet += double(shot.frames), ++quietCount;
        if (shot.firstFrame >= 500) loud += double(shot.frames), ++loudCount;
    }
    ASSERT_GT(quietCount, 0);
    ASSERT_GT(loudCount, 0);
    EXPECT_GT(quiet / quietCount, 2.0 * (loud / loudCount));
}

TEST(CutPlannerTest, WithoutHintsCutsFallOnTheBeat) {
    CutPlanInput input{k25, 500, {}, {}, EvenLoudness(20, 0.5), 20, 80};
    // 0.48 s is 12 frames, so the beats lie on multiples of 12, and shots of 24 to 72 frames can
    // run from beat to beat inside the bounds of 20 to 80.
    for (double t = 0; t < 20; t += 0.48) input.beats.push_back({t, 1.0});
    for (const Shot& shot : PlanCuts(input)) {
        if (shot.firstFrame == 0) continue;
        // Beats go through the same FrameAt rounding as the expected cut frames, so floating-point
        // error in the summed beat times does not matter.
        const bool onBeat = std::any_of(
            input.beats.begin(), input.beats.end(),
            [&](const TimedValue& b) { return k25.FrameAt(b.time) == shot.firstFrame; });
        EXPECT_TRUE(onBeat) << "cut at frame " << shot.firstFrame;
    }
}

// 0.25 s lies halfway between 0.2 and 0.6 and reads 0.4. Times before the first point or after the
// last take that point's value, and an empty curve reads as a middling 0.5.
TEST(CutPlannerTest, LoudnessReadsLinearlyBetweenPoints) {
    const std::vector<TimedValue> curve{{0, 0.2}, {0.5, 0.6}, {1.0, 1.0}};
    EXPECT_DOUBLE_EQ(LoudnessAt(curve, -1), 0.2);
    EXPECT_DOUBLE_EQ(LoudnessAt(curve, 0.25), 0.4);
    EXPECT_DOUBLE_EQ(LoudnessAt(curve, 0.75), 0.8);
    EXPECT_DOUBLE_EQ(LoudnessAt(curve, 3), 1.0);
    EXPECT_DOUBLE_EQ(LoudnessAt({}, 1), 0.5);
}

// Builds the marker with the text that MarkerText gives for its kind and strength, so the tests
// need to state only time and strength.
Marker FlashMarker(double time, float strength) {
    return {time, MarkerKind::flash, strength, MarkerText(MarkerKind::flash, strength)};
}

TEST(FlashPlannerTest, StrengthSetsLengthAndOpacityInsideTheShow) {
    const std::vector<Flash> flashes =
        PlanFlashes(k25, 250,
                    {FlashMarker(1.2, 0.95f), FlashMarker(1.7, 0.6f), FlashMarker(3.0, 0.5f),
                     FlashMarker(9.97, 1.0f), FlashMarker(10.5, 1.0f)},
                    0.5);
    // The flash at 9.97 s is cut to the show's one last frame; the one at 10.5 s is past it.
    ASSERT_EQ(flashes.size(), 4u);
    EXPECT_EQ(flashes[0].firstFrame, 30);
    // 1.7 s is 42.5 frames, midway between two, so the expectation asks FrameAt instead of fixing
    // which way the tie goes.
    EXPECT_EQ(flashes[1].firstFrame, k25.FrameAt(1.7));
    EXPECT_EQ(flashes[2].firstFrame, 75);
    EXPECT_EQ(flashes[3].firstFrame, 250 - 1);
    EXPECT_EQ(flashes[3].frames, 1);
    EXPECT_EQ(flashes[0].frames, 3);  // strong
    EXPECT_EQ(flashes[1].frames, 2);  // fainter
    EXPECT_GT(flashes[0].opacity, flashes[1].opacity);
    EXPECT_GT(flashes[1].opacity, flashes[2].opacity);
    for (const Flash& flash : flashes) {
        EXPECT_GT(flash.opacity, 0.0);
        EXPECT_LT(flash.opacity, 1.0);
        // In steps of 0.05: the flashes of a step share one veil.
        EXPECT_NEAR(flash.opacity * 20, std::round(flash.opacity * 20), 1e-9) << flash.opacity;
    }
}

// The hits fall on frames 25 and 27. A three-frame flash from 25 would also cover 27, where the
// second begins, yet both flashes have to survive.
TEST(FlashPlannerTest, FlashesNeverOverlap) {
    const std::vector<Flash> flashes =
        PlanFlashes(k25, 100, {FlashMarker(1.0, 1.0f), FlashMarker(1.08, 0.9f)}, 0.5);
    ASSERT_EQ(flashes.size(), 2u);
    EXPECT_LE(flashes[0].firstFrame + flashes[0].frames, flashes[1].firstFrame);
}

TEST(ShowHintsTest, SilenceGateThresholdAndRateDecideWhatCutsAndFlashes) {
    // Three seconds of digital silence, then three of noise; hints of full strength in both.
    constexpr int kRate = 8000;
    SongLevel level(kRate);
    std::vector<int16_t> pcm(size_t(6 * kRate), 0);
    // A fixed seed and unsigned arithmetic, which wraps by definition, give the same noise on each
    // run. The top 16 bits are shifted to the signed range and quartered, so samples lie between
    // -8192 and 8191, well above silence and clear of clipping.
    uint32_t noise = 1;
    for (size_t i = 3 * kRate; i < pcm.size(); ++i) {
        noise = noise * 1664525u + 1013904223u;
        pcm[i] = int16_t(int32_t(noise >> 16) - 32768) / 4;
    }
    // The level must have heard the song before the hints are chosen, because the choice weighs
    // each hint against it.
    level.Feed(pcm, 1);
    MusicAnalysisData data;
    data.tempo = 120;
    for (float t : {0.5f, 1.0f, 1.5f, 2.0f, 3.5f, 4.0f, 4.5f, 5.0f, 5.5f}) {
        data.cutHints.time.push_back(t);
        data.cutHints.value.push_back(1.0f);
    }
    // This hint sits exactly at the 6 s length passed below and is not among the cuts expected,
    // though the music there is loud.
    data.cutHints.time.push_back(6.0f);  // the closing hint
    data.cutHints.value.push_back(0.3f);
    for (auto [t, v] :
         {std::pair{1.0f, 1.0f}, {3.6f, 0.9f}, {3.8f, 1.0f}, {4.6f, 0.4f}, {5.2f, 0.7f}}) {
        data.flashHints.time.push_back(t);
        data.flashHints.value.push_back(v);
    }
    const ShowHints hints = ChooseShowHints(data, 6.0, level, k25, {true, 0.5, 2.0});
    std::vector<double> cutTimes;
    for (const TimedValue& cut : hints.cuts) cutTimes.push_back(cut.time);
    // The four hints in the silent half are gone. Exact comparison works because multiples of 0.5
    // pass from float to double unchanged; the flash times further down, such as 3.8f, do not,
    // hence the tolerance there.
    EXPECT_EQ(cutTimes, (std::vector<double>{3.5, 4.0, 4.5, 5.0, 5.5}));
    // The bound sits a tenth of a second before the noise starts at 3 s, so a beat right at the
    // edge may stay.
    for (const TimedValue& beat : hints.beats) EXPECT_GE(beat.time, 2.9);
    // 1.0 is silent, 3.6 loses to the stronger 3.8 (closer than half a second), 4.6 is faint.
    std::vector<double> flashTimes;
    for (const Marker& flash : hints.flashes) flashTimes.push_back(flash.time);
    ASSERT_EQ(flashTimes.size(), 2u);
    EXPECT_NEAR(flashTimes[0], 3.8, 1e-6);
    EXPECT_NEAR(flashTimes[1], 5.2, 1e-6);
    EXPECT_TRUE(ChooseShowHints(data, 6.0, level, k25, {false, 0.5, 2.0}).flashes.empty());
}

// Frames 50, 60 and 80 become 2.0, 2.4 and 3.2 s. The first shot gets no marker since nothing is
// cut at frame 0, and the flash is sorted in between the two cuts rather than put after them.
TEST(ShowHintsTest, TheTimelineMarksEachCutAndFlashOnItsFrame) {
    std::vector<Shot> shots(3);
    shots[1].firstFrame = 50, shots[1].cutStrength = 0.75;
    shots[2].firstFrame = 80, shots[2].cutStrength = 1.0;
    Flash flash;
    flash.firstFrame = 60, flash.strength = 0.5;
    const std::vector<Marker> markers = PlanMarkers(shots, {flash}, k25);
    ASSERT_EQ(markers.size(), 3u);
    EXPECT_EQ(markers[0], (Marker{2.0, MarkerKind::cut, 0.75f, "cut 0.75"}));
    EXPECT_EQ(markers[1], (Marker{2.4, MarkerKind::flash, 0.5f, "flash 0.50"}));
    EXPECT_EQ(markers[2], (Marker{3.2, MarkerKind::cut, 1.0f, "cut 1.00"}));
}

// Lays shots of the given lengths end to end from frame 0, leaving their other fields at the
// defaults for AssignPictures to fill.
std::vector<Shot> ShotsOf(std::initializer_list<int64_t> lengths) {
    std::vector<Shot> shots;
    int64_t at = 0;
    for (int64_t length : lengths) {
        Shot shot;
        shot.firstFrame = at;
        shot.frames = length;
        shots.push_back(shot);
        at += length;
    }
    return shots;
}

TEST(ShotPicturesTest, PicturesRepeatInOrderAndClipsTakeTheirNextStretch) {
    // A still and a 10 s clip (250 frames: frames 25 to 224 usable once its first and last
    // second are spared).
    const std::vector<Picture> pictures{{"a.png", false, 0}, {"clip.mp4", true, 10.0}};
    // The clip gets the odd shots, of 80, 90, 60 and 100 frames. Its stretches start at 25, then
    // 25 + 80 = 105, then 195, which has no room for 60 before 225 and so goes back to 25, then 25
    // + 60 = 85. The stills in between do not move the clip on.
    std::vector<Shot> shots = ShotsOf({50, 80, 50, 90, 50, 60, 50, 100});
    AssignPictures(shots, pictures, k25, {});
    for (size_t i = 0; i < shots.size(); ++i) EXPECT_EQ(shots[i].picture, i % 2);
    EXPECT_EQ(shots[1].clipFirstFrame, 25);
    EXPECT_EQ(shots[3].clipFirstFrame, 105);  // after the first stretch
    EXPECT_EQ(shots[5].clipFirstFrame, 25);   // 195 + 60 would pass frame 225: again
    EXPECT_EQ(shots[7].clipFirstFrame, 85);
    for (const Shot& shot : shots) EXPECT_FALSE(shot.zoom);
}

// 3 s is 75 frames. Sparing a second at each end would leave 25, too few for a shot of 50, so the
// clip starts from its frame 0.
TEST(ShotPicturesTest, AShortClipIsUsedWhole) {
    const std::vector<Picture> pictures{{"clip.mp4", true, 3.0}};
    std::vector<Shot> shots = ShotsOf({50, 50});
    AssignPictures(shots, pictures, k25, {});
    EXPECT_EQ(shots[0].clipFirstFrame, 0);
    EXPECT_EQ(shots[1].clipFirstFrame, 0);  // 50 + 50 frames pass the 75 it has
}

TEST(ShotPicturesTest, ZoomStaysInsideTheFrameAndFollowsTheSeed) {
    const std::vector<Picture> pictures{{"a.png", false, 0}};
    std::vector<Shot> first = ShotsOf({50, 50, 50, 50, 50, 50});
    std::vector<Shot> second = first;
    AssignPictures(first, pictures, k25, {true, 7});
    AssignPictures(second, pictures, k25, {true, 7});
    for (size_t i = 0; i < first.size(); ++i) {
        const ZoomPan& z = first[i].zoomPan;
        EXPECT_TRUE(first[i].zoom);
        EXPECT_EQ(z.startX, second[i].zoomPan.startX);
        EXPECT_EQ(z.endScale, second[i].zoomPan.endScale);
        // Differing scales show that the shot really zooms; a still picture would pass the
        // coverage checks below too.
        EXPECT_NE(z.startScale, z.endScale);
        // The picture covers the frame at both ends: no edge comes into view.
        for (auto [x, y, s] : {std::tuple{z.startX, z.startY, z.startScale},
                               std::tuple{z.endX, z.endY, z.endScale}}) {
            // Positions and scale are fractions of the frame. The left and top edges must lie at
            // or before 0 and the right and bottom ones at or past 1: at scale 1.2, for example, x
            // may run from -0.2 to 0.
            EXPECT_LE(x, 0.0);
            EXPECT_LE(y, 0.0);
            EXPECT_GE(x + s, 1.0);
            EXPECT_GE(y + s, 1.0);
        }
    }
}

TEST(ShufflePicturesTest, TheSameSeedGivesTheSameOrderEverywhere) {
    std::vector<Picture> pictures;
    for (int i = 0; i < 6; ++i) pictures.push_back({std::to_string(i)});
    // Each path is a single digit, so the joined string reads as the permutation itself.
    // std::shuffle may order differently from one standard library to another, and a fixed
    // expected string would then not hold everywhere.
    ShufflePictures(pictures, 7);
    std::string order;
    for (const Picture& p : pictures) order += p.path.string();
    // mt19937_64 is fully specified by the standard, and so is the shuffle written on it.
    EXPECT_EQ(order, "514203");
    // Starts again from the sorted list, so that only the seed differs between the two orders.
    std::vector<Picture> again;
    for (int i = 0; i < 6; ++i) again.push_back({std::to_string(i)});
    ShufflePictures(again, 8);
    std::string other;
    for (const Picture& p : again) other += p.path.string();
    EXPECT_NE(other, order);
}

// A bare number or one with "s" means seconds; "b", "beat" and "beats" mean beats. Zero, a
// negative length, a unit without a number and an unknown unit are refused. As zero is itself no
// valid length, the table can use it to mark the refusals.
TEST(ShowOptionsTest, ShotLengthsInSecondsOrBeats) {
    struct LengthCase {
        const char* text;
        double value;  // 0: refused
        bool beats;
    };
    for (const LengthCase& c : {LengthCase{"2b", 2, true},
                                {"3beats", 3, true},
                                {"1beat", 1, true},
                                {"1.5", 1.5, false},
                                {"4s", 4, false},
                                {"0", 0, false},
                                {"b", 0, false},
                                {"-1s", 0, false},
                                {"2x", 0, false}}) {
        const auto length = ParseShotLength(c.text);
        if (c.value == 0) {
            EXPECT_FALSE(length) << c.text;
        } else {
            ASSERT_TRUE(length) << c.text;
            EXPECT_EQ(length->value, c.value) << c.text;
            EXPECT_EQ(length->beats, c.beats) << c.text;
        }
    }
}

// A name must be well-formed UTF-8 and hold only characters that XML allows. Ampersands and angle
// brackets can be escaped, and tab and newline are legal, but other control characters such as
// \x07 are not, even escaped. The cut sequence lacks its third byte, while the complete four-byte
// one passes. An empty answer from WhyNotNameable means that the name is accepted.
TEST(ProjectTextTest, NamesAProjectCannotHoldAreRefused) {
    struct NameCase {
        std::string name;
        bool nameable;
    };
    for (const NameCase& c : {NameCase{"plain.png", true},
                              {"caf\xc3\xa9 & <x>.png", true},
                              {"tab\tand\nnewline.png", true},
                              {"bad\xff.png", false},
                              {"overlong\xc0\xaf.png", false},
                              {"surrogate\xed\xa0\x80.png", false},
                              {"cut\xe2\x82.png", false},
                              {"bell\x07.png", false},
                              {"\xf0\x9f\x8e\xb5.png", true}})
        EXPECT_EQ(WhyNotNameable(c.name).empty(), c.nameable) << c.name;
}

}  // namespace
