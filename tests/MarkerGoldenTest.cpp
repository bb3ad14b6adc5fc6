// Every marker format's file for the demo song's data file (tests/golden/demo.mmdf.json),
// with cuts, flashes and a fixed beat grid at 29.97 fps, against the reference files in
// tests/golden/markers/ byte for byte: any change of a writer's text shows here.
//
// To regenerate them after a deliberate change of a writer (review the diff), run
//   TAVLO_GOLDEN_UPDATE=1 ./build/tests/marker_golden_tests
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "TestSupport.h"
#include "datastore/DataFileFormat.h"
#include "markers/MarkerChoice.h"
#include "markers/MarkerFormat.h"

namespace {

namespace fs = std::filesystem;

fs::path GoldenDir() { return fs::path(TAVLO_SOURCE_DIR) / "tests" / "golden"; }

bool Updating() {
    const char* update = std::getenv("TAVLO_GOLDEN_UPDATE");
    return update && *update && std::string(update) != "0";
}

MarkerDocument DemoDocument() {
    MusicAnalysisData data;
    std::string error;
    EXPECT_TRUE(ParseDataFile(tavlotest::ReadFile(GoldenDir() / "demo.mmdf.json"), data, error))
        << error;
    BeatGrid grid;  // a fixture: every half second, confidence rising and falling
    grid.periodSeconds = 0.5;
    for (int i = 0; i < 60; ++i)
        grid.beats.push_back({0.5 * i, 0.05f * static_cast<float>(i % 20)});
    MarkerChoice choice;
    choice.flashes = true;
    choice.minStrength = 0.2f;
    choice.fps = {30000, 1001};
    MarkerHints hints{data.cutHints.time,
                      data.cutHints.value,
                      data.flashHints.time,
                      data.flashHints.value,
                      &grid,
                      30.0,
                      nullptr};
    MarkerDocument document;
    document.markers = ChooseMarkers(hints, choice);
    document.fps = choice.fps;
    document.songSeconds = 30.0;
    document.songPath = "/music/demo song.wav";
    document.songRelativePath = "../music/demo song.wav";
    return document;
}

class MarkerGoldenTest : public testing::TestWithParam<MarkerFormat> {};

TEST_P(MarkerGoldenTest, MatchesTheReferenceFile) {
    const MarkerDocument document = DemoDocument();
    ASSERT_GT(document.markers.size(), 20u);
    const std::string text = FormatMarkers(GetParam(), document);
    const fs::path golden =
        GoldenDir() / "markers" / (std::string("demo.") + MarkerFormatName(GetParam()));
    if (Updating()) {
        fs::create_directories(golden.parent_path());
        std::ofstream(golden, std::ios::binary) << text;
        return;
    }
    ASSERT_TRUE(fs::exists(golden)) << golden << ": regenerate with TAVLO_GOLDEN_UPDATE=1";
    EXPECT_EQ(text, tavlotest::ReadFile(golden)) << golden;
}

INSTANTIATE_TEST_SUITE_P(Formats, MarkerGoldenTest,
                         testing::Values(MarkerFormat::otio, MarkerFormat::edl, MarkerFormat::mlt,
                                         MarkerFormat::kdenlive, MarkerFormat::ffmeta,
                                         MarkerFormat::vtt, MarkerFormat::csv),
                         [](const auto& info) { return MarkerFormatName(info.param); });

}  // namespace
