// The whole pipeline against stored reference files: musicanalyse run as a user runs it, on
// the demo song and on generated songs written as WAV files, with the rank and the decibel
// loudness normalisation. The data files (and one label track) must equal the files in
// tests/golden/ byte for byte, so any drift (a compiler flag, a library update, a refactor
// that changes a value or the text) fails here.
//
// To regenerate the reference files after a deliberate change of the results, run
//   TAVLO_GOLDEN_UPDATE=1 ./build/tests/GoldenDataTest
// which writes them into tests/golden/ of the source tree instead of comparing; review the
// diff before committing it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "AudioFiles.h"
#include "DemoSong.h"
#include "MusicAnalyseRun.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;

// Rank and Decibel: the switch file decides (absent, present). The options must give the
// same files byte for byte: --loudness decibel without the switch file, --loudness rank
// with it present.
enum class Loudness { Rank, Decibel, DecibelOption, RankOptionOverTheSwitch };

struct GoldenCase {
    const char* name;                    // also the stem of the reference files
    std::optional<DemoSongParams> song;  // a generated WAV input; none: --demo
    Loudness loudness;
    bool labels;                      // also compare the label track
    const char* reference = nullptr;  // the stem of the reference files, when not the name
    bool page = false;                // also compare the data block of the song's page
};

void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

const GoldenCase kCases[] = {
    {"demo", std::nullopt, Loudness::Rank, true, nullptr, true},
    {"demo-decibel", std::nullopt, Loudness::Decibel, false},
    {"song-8000-mono", DemoSongParams{12.0, 96.0, 8000, 1, 0x1234u}, Loudness::Rank, true},
    {"song-22050-stereo-decibel", DemoSongParams{9.0, 132.0, 22050, 2, 0xBEEFu}, Loudness::Decibel,
     false},
    {"song-48000-mono-decibel", DemoSongParams{7.5, 105.0, 48000, 1, 0x5EEDu}, Loudness::Decibel,
     true},
    {"song-44100-stereo", DemoSongParams{6.0, 150.0, 44100, 2, 0xCAFEu}, Loudness::Rank, false},
    {"song-22050-stereo-decibel-option", DemoSongParams{9.0, 132.0, 22050, 2, 0xBEEFu},
     Loudness::DecibelOption, false, "song-22050-stereo-decibel"},
    {"demo-rank-option", std::nullopt, Loudness::RankOptionOverTheSwitch, true, "demo"},
};

fs::path GoldenDir() { return fs::path(TAVLO_SOURCE_DIR) / "tests" / "golden"; }

bool Updating() {
    const char* update = std::getenv("TAVLO_GOLDEN_UPDATE");
    return update && *update && std::string(update) != "0";
}

// Where two texts first differ, with a little context, for a readable failure.
std::string FirstDifference(const std::string& expected, const std::string& actual) {
    size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
    const size_t from = at < 40 ? 0 : at - 40;
    return "first difference at byte " + std::to_string(at) + "\n  expected: ..." +
           expected.substr(from, 80) + "...\n  actual:   ..." + actual.substr(from, 80) + "...";
}

class GoldenData : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenData, DataFilesEqualTheStoredOnesByteForByte) {
    const GoldenCase& c = GetParam();
    tavlotest::TempDir work;
    const fs::path dir = work / "run";
    fs::create_directories(dir);

    // Drive C is always a temporary one, so that no switch of the machine leaks in.
    tavlotest::ScopedDriveC driveC;
    if (c.loudness == Loudness::Decibel || c.loudness == Loudness::RankOptionOverTheSwitch) {
        driveC.CreateDebugDir();
        driveC.CreateDebugFile("DecibelLoudnessNormalization.txt");
    }

    std::vector<std::string> arguments;
    if (c.loudness == Loudness::DecibelOption) arguments = {"--loudness", "decibel"};
    if (c.loudness == Loudness::RankOptionOverTheSwitch) arguments = {"--loudness", "rank"};
    std::string stem;
    if (c.song) {
        stem = std::string(c.reference ? c.reference : c.name) + ".wav";
        hosttest::WriteWav16(dir / stem, GenerateDemoSong(*c.song), c.song->rate, c.song->channels);
        arguments.push_back(stem);
    } else {
        stem = "demo";
        arguments.push_back("--demo");
    }
    if (c.labels) arguments.push_back("--labels");
    if (c.page) arguments.insert(arguments.end(), {"--view", stem + ".html"});

    const tavlotest::AnalyseRun run = tavlotest::RunMusicAnalyse(dir, arguments);
    ASSERT_TRUE(run.exit.exited && run.exit.code == 0) << run.exit.Describe() << "\n" << run.err;

    const std::string reference = c.reference ? c.reference : c.name;
    std::vector<std::pair<std::string, std::string>> files{
        {stem + ".mmdf.json", reference + ".mmdf.json"}};
    if (c.labels) files.push_back({stem + ".labels.txt", reference + ".labels.txt"});

    if (c.page) {
        // The page's data block alone: the rest is the page's fixed sources and the library.
        const std::string page = tavlotest::ReadFile(dir / (stem + ".html"));
        const std::string opening = "<script type=\"application/json\" id=\"song-data\">";
        const size_t from = page.find(opening);
        ASSERT_NE(from, std::string::npos);
        const size_t start = from + opening.size();
        std::ofstream(dir / (stem + ".view.json"), std::ios::binary)
            << page.substr(start, page.find("</script>", start) - start) << "\n";
        files.push_back({stem + ".view.json", reference + ".view.json"});
    }

    for (const auto& [produced, reference] : files) {
        ASSERT_TRUE(fs::exists(dir / produced)) << produced;
        const std::string actual = tavlotest::ReadFile(dir / produced);
        if (Updating()) {
            std::ofstream(GoldenDir() / reference, std::ios::binary) << actual;
            continue;
        }
        ASSERT_TRUE(fs::exists(GoldenDir() / reference)) << "no reference file " << reference;
        const std::string expected = tavlotest::ReadFile(GoldenDir() / reference);
        EXPECT_TRUE(actual == expected)
            << reference << " differs from the stored file: " << FirstDifference(expected, actual);
    }
}

INSTANTIATE_TEST_SUITE_P(Songs, GoldenData, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        if (ch == '-') ch = '_';
    return name;
});

}  // namespace
