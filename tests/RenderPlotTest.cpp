/*
 * Draws generated songs as PNG and SVG and checks the pictures by reading them back, PNG pixels
 * through Cairo and SVG through libxml2 or text matching. The helpers build a PlotData, RenderPlot
 * or EncodePlot turns it into a picture, and ComputePlotLayout tells a test which column and row
 * to sample. The layout must be computed with the size and duration of the drawn picture, or the
 * samples land on the wrong pixels. Expected colours come from plotstyle, so the colour checks
 * follow a change there as long as the colours stay further apart than the tolerance of Near.
 */
#include <cairo.h>
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "SvgBeatLines.h"
#include "TestSupport.h"
#include "plot/PlotCairo.h"
#include "plot/PlotLayout.h"
#include "plot/PlotStyle.h"
#include "plot/RenderPlot.h"

namespace {

struct Rgb {
    int r;
    int g;
    int b;
};

// Scales channels from 0..1 to 0..255 and rounds, so 0.5 becomes 127.5 and then 128.
Rgb ToRgb(const PlotColour& colour) {
    return {static_cast<int>(std::lround(colour.r * 255)),
            static_cast<int>(std::lround(colour.g * 255)),
            static_cast<int>(std::lround(colour.b * 255))};
}

// Allows a difference of 2 in each channel, which absorbs rounding in drawing and blending: 100
// matches 102 but not 103.
bool Near(const Rgb& a, const Rgb& b) {
    return std::abs(a.r - b.r) <= 2 && std::abs(a.g - b.g) <= 2 && std::abs(a.b - b.b) <= 2;
}

// Lets GoogleTest print the two colours when EXPECT_PRED2 fails, instead of their raw bytes.
std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "rgb(" << c.r << "," << c.g << "," << c.b << ")";
}

// A PNG read back through Cairo.
class Picture {
  public:
    // A missing or broken file does not throw: Cairo returns a surface in an error state, so a
    // test asks ok() before it reads pixels.
    explicit Picture(const std::filesystem::path& path)
        : m_surface(cairo_image_surface_create_from_png(path.c_str())) {}
    ~Picture() { cairo_surface_destroy(m_surface); }
    // The surface is destroyed once, by its one owner; a copy would destroy it a second time.
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    bool ok() const { return cairo_surface_status(m_surface) == CAIRO_STATUS_SUCCESS; }
    int width() const { return cairo_image_surface_get_width(m_surface); }
    int height() const { return cairo_image_surface_get_height(m_surface); }
    // The coordinates are not checked, so they must lie inside the picture. Rows are found by the
    // stride, which counts bytes and may include padding.
    Rgb At(int x, int y) const {
        const unsigned char* row =
            cairo_image_surface_get_data(m_surface) + y * cairo_image_surface_get_stride(m_surface);
        // Cairo's 32-bit pixels are native integers with red in bits 16 to 23, so 0x00FF8000 reads
        // as 255, 128, 0 on either byte order. The top byte is dropped, as the pictures are
        // compared by colour alone.
        const std::uint32_t pixel = reinterpret_cast<const std::uint32_t*>(row)[x];
        return {static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
                static_cast<int>(pixel & 0xFF)};
    }

  private:
    cairo_surface_t* m_surface;
};

// A song with a waveform, a loudness curve and hints at the given times.
PlotData MakeSong(double duration, std::vector<float> cutTimes, std::vector<float> cutValues,
                  std::vector<float> flashTimes, std::vector<float> flashValues) {
    PlotData data;
    data.fileName = "test song.mp3";
    data.durationSeconds = duration;
    data.descriptors.tempo = 123.45f;
    const int rate = 8000;
    std::vector<std::int16_t> samples(static_cast<std::size_t>(duration * rate));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // The slow sine swells and fades the fast one, with a period of about 62,800 samples or
        // 7.9 s. The product stays within 12000, so the cast to 16 bits cannot overflow.
        samples[i] = static_cast<std::int16_t>(12000.0 * std::sin(i * 0.07) * std::sin(i * 1e-4));
    }
    data.waveform.Feed(samples);
    // One loudness point every half second, both ends included: 200 s gives 401 points. Values
    // stay between 0.1 and 0.9.
    for (double t = 0.0; t <= duration; t += 0.5) {
        data.descriptors.loudness.time.push_back(static_cast<float>(t));
        data.descriptors.loudness.value.push_back(
            static_cast<float>(0.5 + 0.4 * std::sin(t * 0.1)));
    }
    // Times and values are taken as given, without matching their lengths, which lets a caller
    // build a series that has a time but no value.
    data.descriptors.cutHints.time = std::move(cutTimes);
    data.descriptors.cutHints.value = std::move(cutValues);
    data.descriptors.flashHints.time = std::move(flashTimes);
    data.descriptors.flashHints.value = std::move(flashValues);
    return data;
}

// The silent song's descriptors: zero waveform, zero loudness, hints at start and end.
PlotData SilentSong(double duration) {
    PlotData data;
    data.fileName = "silence.wav";
    data.durationSeconds = duration;
    data.waveform.Feed(std::vector<std::int16_t>(static_cast<std::size_t>(duration * 44100), 0));
    data.descriptors.loudness.time = {0.0f, static_cast<float>(duration)};
    data.descriptors.loudness.value = {0.0f, 0.0f};
    // With a duration of 0 the two hints fall on the same time, which the zero-duration edge song
    // relies on.
    data.descriptors.cutHints.time =
        data.descriptors.flashHints.time = {0.0f, static_cast<float>(duration)};
    data.descriptors.cutHints.value = data.descriptors.flashHints.value = {1.0f, 1.0f};
    return data;
}

class RenderPlotSizeTest : public ::testing::TestWithParam<PlotSize> {};

// Samples every full-strength hint at the foot of its own lane and then in the other lane. No time
// is in both lists, so a mark in the wrong lane shows up as a failure.
TEST_P(RenderPlotSizeTest, MarksAppearInTheirLaneAtTheMappedColumns) {
    const PlotSize size = GetParam();
    const std::vector<float> cutTimes{0.0f, 12.5f, 40.0f, 99.9f, 150.0f, 200.0f};
    const std::vector<float> flashTimes{5.0f, 60.0f, 130.0f};
    const float weakTime = 171.3f;  // off every grid line
    std::vector<float> cuts = cutTimes;
    // Appended after the cut at 200 s, so the cut hints reach the renderer out of time order.
    cuts.push_back(weakTime);
    std::vector<float> cutValues(cutTimes.size(), 1.0f);
    cutValues.push_back(0.2f);
    const PlotData data = MakeSong(200.0, cuts, cutValues, flashTimes, {1.0f, 1.0f, 1.0f});

    tavlotest::TempDir dir;
    const auto path = dir / "song.png";
    std::string error;
    ASSERT_TRUE(RenderPlot(data, path.string(), error, size)) << error;
    const Picture picture(path);
    ASSERT_TRUE(picture.ok());
    ASSERT_EQ(picture.width(), size.width);
    ASSERT_EQ(picture.height(), size.height);

    const PlotLayout layout = ComputePlotLayout(size.width, size.height, data.durationSeconds);
    // One row above Bottom(), at the foot of the lane, where a weak mark shows as well as a strong
    // one.
    const int cutRow = layout.cutHints.Bottom() - 1;
    const int flashRow = layout.flashHints.Bottom() - 1;
    const Rgb cut = ToRgb(plotstyle::kCutHint);
    const Rgb flash = ToRgb(plotstyle::kFlashHint);
    for (const float t : cutTimes) {
        const int x = layout.TimeToColumn(t);
        EXPECT_PRED2(Near, picture.At(x, cutRow), cut) << "cut at " << t << " s, x " << x;
        EXPECT_FALSE(Near(picture.At(x, flashRow), flash)) << "cut at " << t << " s in flash lane";
    }
    for (const float t : flashTimes) {
        const int x = layout.TimeToColumn(t);
        EXPECT_PRED2(Near, picture.At(x, flashRow), flash) << "flash at " << t << " s, x " << x;
        EXPECT_FALSE(Near(picture.At(x, cutRow), cut)) << "flash at " << t << " s in cut lane";
    }
    // No mark between hints; a weak hint is tinted at its foot but does not reach half height.
    const int empty = layout.TimeToColumn(75.0);
    // 75 s lies well between the nearest hints, the flash at 60 s and the cut at 99.9 s.
    EXPECT_FALSE(Near(picture.At(empty, cutRow), cut));
    EXPECT_FALSE(Near(picture.At(empty, flashRow), flash));
    const int weak = layout.TimeToColumn(weakTime);
    const Rgb lane = ToRgb(plotstyle::kLaneBackground);
    EXPECT_FALSE(Near(picture.At(weak, cutRow), lane)) << picture.At(weak, cutRow);
    EXPECT_FALSE(Near(picture.At(weak, cutRow), cut)) << "a weak mark is fainter";
    EXPECT_PRED2(Near, picture.At(weak, layout.cutHints.top + layout.cutHints.height / 2), lane);
}

INSTANTIATE_TEST_SUITE_P(Sizes, RenderPlotSizeTest,
                         ::testing::Values(PlotSize{}, PlotSize{800, 400}, PlotSize{2400, 900}),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores and must
                             // be unique, hence "800x400" from the size itself.
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

// Nearer to `colour` than to `other`: for antialiased lines that blend into the background.
bool CloserTo(const Rgb& pixel, const Rgb& colour, const Rgb& other) {
    // Adds up the differences of the three channels. A pixel equally far from both colours counts
    // as not closer.
    const auto distance = [&](const Rgb& c) {
        return std::abs(pixel.r - c.r) + std::abs(pixel.g - c.g) + std::abs(pixel.b - c.b);
    };
    return distance(colour) < distance(other);
}

TEST(RenderPlotTest, WaveformAndLoudnessFollowTheSong) {
    // Silent first half, a loud square wave and full loudness in the second.
    constexpr double kDuration = 20.0;
    constexpr int kRate = 8000;
    PlotData data;
    data.durationSeconds = kDuration;
    std::vector<std::int16_t> samples(static_cast<std::size_t>(kDuration * kRate), 0);
    for (std::size_t i = samples.size() / 2; i < samples.size(); ++i) {
        // A square wave of 40 samples, 200 Hz at this rate. With each sample at plus or minus
        // 30000 the RMS equals the peak, about 0.92 of full scale, so the RMS colour must reach
        // well past half amplitude.
        samples[i] = i % 40 < 20 ? 30000 : -30000;
    }
    data.waveform.Feed(samples);
    for (int i = 0; i <= 40; ++i) {
        data.descriptors.loudness.time.push_back(i * 0.5f);
        // Zero up to and including i = 20, which is 10 s, and full from 10.5 s on; the change
        // falls where the waveform turns loud.
        data.descriptors.loudness.value.push_back(i <= 20 ? 0.0f : 1.0f);
    }
    tavlotest::TempDir dir;
    const auto path = dir / "half.png";
    std::string error;
    ASSERT_TRUE(RenderPlot(data, path.string(), error)) << error;
    const Picture picture(path);
    // 1600 by 600 is the size RenderPlot uses when none is given, so the layout has to be computed
    // for the same numbers.
    const PlotLayout layout = ComputePlotLayout(1600, 600, kDuration);

    // 5.4 s and 15.4 s, each far from the change at 10 s.
    const int quiet = layout.TimeToColumn(kDuration * 0.27);
    const int loud = layout.TimeToColumn(kDuration * 0.77);
    const Rgb lane = ToRgb(plotstyle::kLaneBackground);
    // A quarter of the lane's height below its top, halfway between the top edge and the middle.
    const int halfUp = layout.waveform.top + layout.waveform.height / 4;
    EXPECT_PRED2(Near, picture.At(quiet, halfUp), lane);
    EXPECT_PRED2(Near, picture.At(loud, halfUp), ToRgb(plotstyle::kRms));
    const int fullLoudness = layout.loudness.top + 4;
    const Rgb loudness = ToRgb(plotstyle::kLoudness);
    // The loudness curve is an antialiased line, so its pixel need not match the colour exactly;
    // it has only to be nearer to it than to the background.
    EXPECT_FALSE(CloserTo(picture.At(quiet, fullLoudness), loudness, lane));
    EXPECT_TRUE(CloserTo(picture.At(loud, fullLoudness), loudness, lane))
        << picture.At(loud, fullLoudness);
}

TEST(RenderPlotTest, SvgIsWellFormedXmlOfTheRequestedSize) {
    const PlotData data = MakeSong(75.0, {0.0f, 30.0f, 75.0f}, {1.0f, 0.5f, 1.0f}, {10.0f}, {0.7f});
    tavlotest::TempDir dir;
    const auto path = dir / "song.svg";
    std::string error;
    ASSERT_TRUE(RenderPlot(data, path.string(), error)) << error;

    // Returns null when the text is not well-formed. The options keep the parser off the network
    // and its messages out of the test output.
    xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR);
    ASSERT_NE(doc, nullptr) << "not well-formed XML";
    const xmlNode* root = xmlDocGetRootElement(doc);
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(root->name), "svg");
    xmlChar* width = xmlGetProp(root, reinterpret_cast<const xmlChar*>("width"));
    xmlChar* height = xmlGetProp(root, reinterpret_cast<const xmlChar*>("height"));
    // A missing attribute comes back as null, which EXPECT_STREQ reports as a mismatch. These
    // checks do not end the test, so the copies made by xmlGetProp are still freed below.
    EXPECT_STREQ(reinterpret_cast<const char*>(width), "1600px");
    EXPECT_STREQ(reinterpret_cast<const char*>(height), "600px");
    xmlFree(width);
    xmlFree(height);
    xmlFreeDoc(doc);
}

// A beat grid shows as one line per beat in the song, at the beat's column, fainter where the
// beat has less support; the rest of the picture is the one drawn without beats.
TEST(RenderPlotTest, BeatsAreLinesAtTheirColumnsFadingWithConfidence) {
    PlotData plain = MakeSong(30.0, {0.0f, 12.0f, 30.0f}, {1.0f, 0.6f, 1.0f}, {7.0f}, {0.8f});
    // Copied before the beats are added, so that the two pictures can differ by the beats alone.
    PlotData withBeats = plain;
    // Eight beats of which five are drawn: 30.0 is the song's very end and still counts, while the
    // times NAN, -1 and 45 fall away.
    withBeats.beats = {{1.0, 1.0f},  {5.25, 0.0f}, {10.0, 0.5f}, {20.0, NAN},
                       {30.0, 2.0f}, {NAN, 1.0f},  {-1.0, 1.0f}, {45.0, 1.0f}};
    std::string plainSvg;
    std::string beatsSvg;
    std::string error;
    ASSERT_TRUE(EncodePlot(plain, "song.svg", plainSvg, error)) << error;
    ASSERT_TRUE(EncodePlot(withBeats, "song.svg", beatsSvg, error)) << error;

    const PlotLayout layout = ComputePlotLayout(1600, 600, 30.0);
    // Linear from the lowest to the highest beat opacity, so a confidence of 0.5 lies midway
    // between them.
    const auto opacity = [](double confidence) {
        return plotstyle::kMinBeatOpacity +
               (plotstyle::kMaxBeatOpacity - plotstyle::kMinBeatOpacity) * confidence;
    };
    // Beats outside the song (or at no time) are left out; a confidence out of range counts
    // as its nearest bound, one that is not a number as no support.
    const std::vector<tavlotest::SvgBeatLine> expected = {{GridLineX(layout, 1.0), opacity(1.0)},
                                                          {GridLineX(layout, 5.25), opacity(0.0)},
                                                          {GridLineX(layout, 10.0), opacity(0.5)},
                                                          {GridLineX(layout, 20.0), opacity(0.0)},
                                                          {GridLineX(layout, 30.0), opacity(1.0)}};
    const std::vector<tavlotest::SvgBeatLine> lines = tavlotest::SvgBeatLines(beatsSvg);
    // Ends the test on a different count, since the loop below indexes both lists with one
    // counter.
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_DOUBLE_EQ(lines[i].x, expected[i].x) << "beat " << i;
        EXPECT_NEAR(lines[i].opacity, expected[i].opacity, 1e-5) << "beat " << i;
    }
    EXPECT_TRUE(tavlotest::SvgBeatLines(plainSvg).empty());
    // Cairo numbers its surfaces through the process.
    const auto unnumbered = [](const std::string& svg) {
        return std::regex_replace(svg, std::regex("id=\"surface[0-9]+\""), "id=\"surface\"");
    };
    // Comparing inside EXPECT_TRUE keeps a failure from printing two whole SVG texts.
    EXPECT_TRUE(unnumbered(tavlotest::WithoutSvgBeatLines(beatsSvg)) == unnumbered(plainSvg));

    // In the PNG a full-support line tints the lane's background towards the beat colour.
    std::string png;
    ASSERT_TRUE(EncodePlot(withBeats, "song.png", png, error)) << error;
    tavlotest::TempDir dir;
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // Picture opens it.
    std::ofstream(dir / "beats.png", std::ios::binary) << png;
    const Picture picture(dir / "beats.png");
    ASSERT_TRUE(picture.ok());
    // The cast cuts the line's position down to the pixel column that contains it. The beat at 1 s
    // has full confidence, hence the highest opacity in the blend below.
    const int beatColumn = static_cast<int>(GridLineX(layout, 1.0));
    const int row = layout.flashHints.top + 2;
    const Rgb background = ToRgb(plotstyle::kLaneBackground);
    const Rgb beat = ToRgb(plotstyle::kBeat);
    // The usual blend of a translucent colour over an opaque one: 100 over 200 at an opacity of
    // 0.5 gives 150.
    const auto blend = [&](int under, int over) {
        return static_cast<int>(std::lround(under + (over - under) * plotstyle::kMaxBeatOpacity));
    };
    EXPECT_PRED2(Near, picture.At(beatColumn, row),
                 (Rgb{blend(background.r, beat.r), blend(background.g, beat.g),
                      blend(background.b, beat.b)}));
    // Three columns further on the background is untouched, so the line is narrow.
    EXPECT_PRED2(Near, picture.At(beatColumn + 3, row), background);
}

// The name serves as the file name of both pictures and marks the song in failure messages.
struct EdgeSong {
    const char* name;
    PlotData data;
};

std::vector<EdgeSong> EdgeSongs() {
    std::vector<EdgeSong> songs;
    songs.push_back({"silent", SilentSong(30.0)});
    songs.push_back({"silent-sub-second", SilentSong(0.4)});
    // Shorter than the half-second step of the loudness points, so the curve has a single point,
    // at 0 s.
    songs.push_back({"sub-second", MakeSong(0.3, {0.0f, 0.1f, 0.3f}, {1.0f, 0.4f, 1.0f}, {}, {})});
    songs.push_back({"zero-duration", SilentSong(0.0)});
    PlotData nothing;
    songs.push_back({"nothing-at-all", std::move(nothing)});
    // Holds a cut time that is not a number, one before the start and one past the end, a cut
    // value that is not a number, and a flash with no value at all.
    PlotData odd = MakeSong(20.0, {1.0f, NAN, -3.0f, 500.0f}, {NAN, 1.0f, 1.0f, 1.0f}, {2.0f}, {});
    odd.fileName = std::string("bad \xff\xfe utf-8 ") + std::string(400, 'x') + ".mp3";
    odd.descriptors.tempo = NAN;
    // Set after MakeSong has fed 20 s of samples, so the waveform has content while the duration
    // is unknown.
    odd.durationSeconds = NAN;
    songs.push_back({"odd-values", std::move(odd)});
    songs.push_back({"ten-minutes-dense",
                     MakeSong(600.0, std::vector<float>(3000), std::vector<float>(3000, 0.5f),
                              std::vector<float>(6000), std::vector<float>(6000, 0.9f))});
    // The times were created as zeros and are filled in here. The reference stays valid because
    // nothing is added to the list afterwards.
    auto& dense = songs.back().data;
    for (std::size_t i = 0; i < dense.descriptors.cutHints.time.size(); ++i) {
        dense.descriptors.cutHints.time[i] = 0.2f * i;
    }
    for (std::size_t i = 0; i < dense.descriptors.flashHints.time.size(); ++i) {
        // 6000 flashes up to 599.9 s on a picture 1600 pixels wide put at least three or four on a
        // column on average.
        dense.descriptors.flashHints.time[i] = 0.1f * i;
    }
    return songs;
}

TEST(RenderPlotTest, EdgeSongsGiveValidPictures) {
    tavlotest::TempDir dir;
    for (const EdgeSong& song : EdgeSongs()) {
        std::string error;
        const auto png = dir / (std::string(song.name) + ".png");
        const auto svg = dir / (std::string(song.name) + ".svg");
        ASSERT_TRUE(RenderPlot(song.data, png.string(), error)) << song.name << ": " << error;
        ASSERT_TRUE(RenderPlot(song.data, svg.string(), error)) << song.name << ": " << error;
        const Picture picture(png);
        ASSERT_TRUE(picture.ok()) << song.name;
        EXPECT_EQ(picture.width(), 1600) << song.name;
        EXPECT_EQ(picture.height(), 600) << song.name;
        xmlDocPtr doc = xmlReadFile(svg.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR);
        EXPECT_NE(doc, nullptr) << song.name;
        // Accepts null, so a document that failed to parse needs no branch.
        xmlFreeDoc(doc);
    }
}

TEST(RenderPlotTest, SilentSongShowsItsClosingHintsAtBothEnds) {
    const PlotData data = SilentSong(30.0);
    tavlotest::TempDir dir;
    const auto path = dir / "silent.png";
    std::string error;
    ASSERT_TRUE(RenderPlot(data, path.string(), error)) << error;
    const Picture picture(path);
    const PlotLayout layout = ComputePlotLayout(1600, 600, data.durationSeconds);
    for (const PlotLane* lane : {&layout.cutHints, &layout.flashHints}) {
        const Rgb colour =
            ToRgb(lane == &layout.cutHints ? plotstyle::kCutHint : plotstyle::kFlashHint);
        // The first and last columns of the plot. The hint at 30 s is exactly the song's end and
        // must land on PlotRight() - 1, not one column past it.
        EXPECT_PRED2(Near, picture.At(layout.plotLeft, lane->Bottom() - 1), colour);
        EXPECT_PRED2(Near, picture.At(layout.PlotRight() - 1, lane->Bottom() - 1), colour);
    }
}

TEST(RenderPlotTest, UppercaseExtensionsAreAccepted) {
    const PlotData data = SilentSong(2.0);
    tavlotest::TempDir dir;
    std::string error;
    EXPECT_TRUE(RenderPlot(data, (dir / "A.PNG").string(), error)) << error;
    EXPECT_TRUE(RenderPlot(data, (dir / "B.Svg").string(), error)) << error;
    // Reading the file back shows that the uppercase name chose the PNG format and not merely that
    // the call succeeded.
    EXPECT_TRUE(Picture(dir / "A.PNG").ok());
}

// The picture goes through the data file's writer: a link at the name is replaced and its
// target never written, an earlier picture's permissions are kept, a read-only one is refused.
TEST(RenderPlotTest, ReplacesAnEarlierPictureAsTheDataFileIsReplaced) {
    namespace fs = std::filesystem;
    const PlotData data = SilentSong(2.0);
    for (const char* name : {"plot.png", "plot.svg"}) {
        tavlotest::TempDir dir;
        std::ofstream(dir / "victim") << "another user's file";
        // The link's target is relative, so it resolves to the victim in the same directory.
        fs::create_symlink("victim", dir / name);
        std::string error;
        ASSERT_TRUE(RenderPlot(data, (dir / name).string(), error)) << error;
        EXPECT_FALSE(fs::is_symlink(dir / name)) << name;
        EXPECT_EQ(tavlotest::ReadFile(dir / "victim"), "another user's file") << name;

        // The first drawing left a regular file here. Its mode is now set to owner read and write,
        // and the next drawing must keep it.
        fs::permissions(dir / name, fs::perms::owner_read | fs::perms::owner_write);
        ASSERT_TRUE(RenderPlot(data, (dir / name).string(), error)) << error;
        EXPECT_EQ(fs::status(dir / name).permissions(),
                  fs::perms::owner_read | fs::perms::owner_write)
            << name;

        fs::permissions(dir / name, fs::perms::owner_read);
        // Kept to show that the refused drawing leaves the earlier picture's bytes as they were.
        const std::string before = tavlotest::ReadFile(dir / name);
        EXPECT_FALSE(RenderPlot(data, (dir / name).string(), error)) << name;
        // The first letter is left out so that either capitalisation of the message matches.
        EXPECT_NE(error.find("ermission denied"), std::string::npos) << error;
        EXPECT_EQ(tavlotest::ReadFile(dir / name), before) << name;
        // The two entries are the victim and the picture; a leftover temporary file, even from the
        // refused drawing, would make three.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2)
            << "nothing left beside the picture";
    }
}

TEST(RenderPlotTest, FailuresComeBackAsMessagesWithoutFiles) {
    tavlotest::TempDir dir;
    // A directory occupies a name whose format is valid, so this case fails when the picture is to
    // be put in place and not on its extension.
    std::filesystem::create_directory(dir / "taken.png");
    const struct {
        std::string path;
        PlotSize size;
        const char* mentions;
    } cases[] = {
        {(dir / "plot.jpg").string(), {}, "unknown format"},
        {(dir / "plot").string(), {}, "unknown format"},
        {(dir / "missing" / "plot.png").string(), {}, "No such file or directory"},
        {(dir / "missing" / "plot.svg").string(), {}, "No such file or directory"},
        {(dir / "taken.png").string(), {}, "taken.png"},
        {(dir / "small.png").string(), {100, 50}, "out of range"},
        {(dir / "huge.svg").string(), {100000, 600}, "out of range"},
    };
    const PlotData data = SilentSong(3.0);
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(RenderPlot(data, c.path, error, c.size)) << c.path;
        EXPECT_NE(error.find(c.mentions), std::string::npos) << c.path << " gave: " << error;
        // The message has to fit on one line, whichever step failed.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
    // Only "taken.png" may remain, so a failure neither leaves a partial picture nor creates the
    // "missing" directory.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1)
        << "only the directory made by the test";
}

}  // namespace
