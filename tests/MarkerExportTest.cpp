// musicanalyse --markers as a user runs it: every format from an analysis, the same files
// again from the data file alone (its song from the record, or --song, or none), the silence
// gate on a near-silent song, what is refused, and what a failed song leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "AudioFiles.h"
#include "MusicAnalyseRun.h"
#include "TestSupport.h"

namespace {

using namespace tavlotest;
namespace fs = std::filesystem;

constexpr int kRate = 44100;
const std::vector<std::string> kFormats = {"otio",   "edl", "mlt", "kdenlive",
                                           "ffmeta", "vtt", "csv"};

// Decaying 100 Hz bursts every half second for `seconds`, of peak `peak`, stereo.
void WriteBursts(const fs::path& path, double seconds, double peak) {
    std::vector<int16_t> pcm;
    for (int i = 0; i < seconds * kRate; ++i) {
        const double t = std::fmod(static_cast<double>(i) / kRate, 0.5);
        const double value = peak * std::exp(-t * 30) * std::sin(2 * M_PI * 100 * t);
        const auto sample = static_cast<int16_t>(std::lround(value));
        pcm.insert(pcm.end(), {sample, sample});
    }
    hosttest::WriteWav16(path, pcm, kRate, 2);
}

size_t CsvRecords(const fs::path& csv) {
    const std::string text = ReadFile(csv);
    size_t lines = 0;
    for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
    return lines - 1;  // the header
}

std::vector<std::string> FormatOptions() {
    std::vector<std::string> options;
    for (const std::string& format : kFormats)
        options.insert(options.end(), {"--marker-format", format});
    return options;
}

class MarkerExportTest : public testing::Test {
  protected:
    AnalyseRun Run(std::vector<std::string> arguments) const {
        return RunMusicAnalyse(m_dir.path(), arguments);
    }
    TempDir m_dir;
};

TEST_F(MarkerExportTest, EveryFormatFromTheAnalysisAndTheSameFromTheDataFile) {
    WriteBursts(m_dir / "song.wav", 6.0, 20000);
    std::vector<std::string> analyse = {"-o",    "data/", "--skip-up-to-date", "--markers", "out/",
                                        "--fps", "29.97", "--min-gap",         "0.3"};
    for (const auto& option : FormatOptions()) analyse.push_back(option);
    analyse.push_back("song.wav");
    const AnalyseRun analysed = Run(analyse);
    ASSERT_TRUE(analysed.exit.exited && analysed.exit.code == 0) << analysed.err;
    const size_t markers = CsvRecords(m_dir / "out" / "song.wav.csv");
    EXPECT_GE(markers, 10u);  // cuts and beats every half second, at least
    EXPECT_NE(analysed.out.find("  markers: out/song.wav.otio (" + std::to_string(markers) + ")\n"),
              std::string::npos)
        << analysed.out;
    EXPECT_NE(ReadFile(m_dir / "out" / "song.wav.mlt").find(">../song.wav</property>"),
              std::string::npos);

    // With a page the markers take the page's level and beat grid: the same files.
    std::vector<std::string> paged = analyse;
    paged.back() = "--view";
    paged.insert(paged.end(), {"song.html", "song.wav"});
    std::replace(paged.begin(), paged.end(), std::string("out/"), std::string("paged/"));
    const AnalyseRun withPage = Run(paged);
    ASSERT_TRUE(withPage.exit.exited && withPage.exit.code == 0) << withPage.err;
    for (const std::string& format : kFormats) {
        const std::string name = "song.wav." + format;
        EXPECT_EQ(ReadFile(m_dir / "paged" / name), ReadFile(m_dir / "out" / name)) << name;
    }

    // From the data file: the song from its record, decoded for the gate, and every file
    // byte for byte the same (the song lies as far from again/ as from out/).
    std::vector<std::string> again = {"--from-data", "data/song.wav.mmdf.json",
                                      "--markers",   "again/",
                                      "--fps",       "30000/1001",
                                      "--min-gap",   "0.3"};
    for (const auto& option : FormatOptions()) again.push_back(option);
    const AnalyseRun exported = Run(again);
    ASSERT_TRUE(exported.exit.exited && exported.exit.code == 0) << exported.err;
    for (const std::string& format : kFormats) {
        const std::string name = "song.wav." + format;
        EXPECT_EQ(ReadFile(m_dir / "again" / name), ReadFile(m_dir / "out" / name)) << name;
    }
    // --song names it instead; a file target takes its format from the extension.
    fs::rename(m_dir / "song.wav", m_dir / "moved.wav");
    const AnalyseRun moved = Run({"--from-data", "data/song.wav.mmdf.json", "--song", "moved.wav",
                                  "--fps", "29.97", "--min-gap", "0.3", "--markers", "m.csv"});
    ASSERT_EQ(moved.exit.code, 0) << moved.err;
    EXPECT_EQ(ReadFile(m_dir / "m.csv"), ReadFile(m_dir / "out" / "song.wav.csv"));
    // The record's song is gone: CSV is still written, without the gate, with a note; the
    // projects that reference the song are refused, and the other input is still done.
    fs::copy_file(m_dir / "data" / "song.wav.mmdf.json", m_dir / "other.mmdf.json");
    const AnalyseRun gone =
        Run({"--from-data", "data/song.wav.mmdf.json", "not-data.json", "other.mmdf.json",
             "--markers", "gone/", "--marker-format", "csv", "--marker-format", "mlt"});
    EXPECT_EQ(gone.exit.code, 1);
    EXPECT_NE(gone.err.find("song.wav has changed or gone since; give --song"), std::string::npos)
        << gone.err;
    EXPECT_NE(gone.err.find("not-data.json: cannot read the data file"), std::string::npos);
    EXPECT_NE(gone.err.find("other.mmdf.json: --markers gone/other.mlt: a .mlt file references "
                            "the song's file"),
              std::string::npos)
        << gone.err;
    EXPECT_FALSE(fs::exists(m_dir / "gone" / "other.csv"));
    EXPECT_FALSE(fs::exists(m_dir / "gone" / "song.wav.csv"));
}

// At +-1 sample values the hints still reach strength 1: the gate drops them all, and with
// the gate off they are there.
TEST_F(MarkerExportTest, SilenceGateDropsTheHintsOfANearSilentSong) {
    WriteBursts(m_dir / "faint.wav", 5.0, 1.4);
    const AnalyseRun gated =
        Run({"-o", "faint.json", "--markers", "gated.csv", "--marker-kinds", "cut", "faint.wav"});
    ASSERT_EQ(gated.exit.code, 0) << gated.err;
    EXPECT_EQ(CsvRecords(m_dir / "gated.csv"), 0u);
    const AnalyseRun open = Run({"-o", "faint.json", "--markers", "open.csv", "--marker-kinds",
                                 "cut", "--silence-gate", "off", "faint.wav"});
    ASSERT_EQ(open.exit.code, 0) << open.err;
    EXPECT_GE(CsvRecords(m_dir / "open.csv"), 8u);
    // Without the song the gate cannot listen: it is off, and says so.
    const AnalyseRun blind =
        Run({"--from-data", "faint.json", "--markers", "blind.csv", "--marker-kinds", "cut"});
    ASSERT_EQ(blind.exit.code, 0) << blind.err;
    EXPECT_NE(blind.err.find("faint.json: no song, so no silence gate"), std::string::npos);
    EXPECT_EQ(ReadFile(m_dir / "blind.csv"), ReadFile(m_dir / "open.csv"));
}

TEST_F(MarkerExportTest, RefusesWhatCannotBeHonoured) {
    WriteBursts(m_dir / "a.wav", 1.0, 10000);
    fs::copy_file(m_dir / "a.wav", m_dir / "b.wav");
    struct Case {
        std::vector<std::string> arguments;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {{"--markers", "x.txt", "a.wav"},
         2,
         "--markers x.txt: the extension names no marker format"},
        {{"--markers", "x.csv", "a.wav", "b.wav"}, 2, "names one file for several inputs"},
        {{"--markers", "dir/", "a.wav"}, 2, "is a directory: say which files to write there"},
        {{"--markers", "x.csv", "--marker-format", "srt", "a.wav"}, 2, "not a marker format: srt"},
        {{"--markers", "x.csv", "--fps", "48", "a.wav"},
         2,
         "--fps: not a frame rate editors use: 48"},
        {{"--markers", "x.csv", "--min-strength", "2", "a.wav"},
         2,
         "--min-strength: 2 is not in 0..1"},
        {{"--markers", "x.csv", "--min-gap", "-1", "a.wav"}, 2, "--min-gap: -1 is not in 0..3600"},
        {{"--markers", "x.csv", "--every-nth-beat", "1.5", "a.wav"}, 2, "not a whole number: 1.5"},
        {{"--markers", "x.csv", "--marker-offset", "soon", "a.wav"}, 2, "not a number: soon"},
        {{"--markers", "x.csv", "--silence-gate", "5", "a.wav"},
         2,
         "--silence-gate: 5 is not in -200..0"},
        {{"--markers", "x.csv", "--marker-kinds", "cut,hit", "a.wav"},
         2,
         "not a kind of marker: hit"},
        {{"--fps", "25", "a.wav"}, 2, "give --markers PATH"},
        {{"--from-data", "a.wav"}, 2, "--from-data writes markers; give --markers PATH"},
        {{"--markers", "x.csv", "--song", "a.wav", "a.wav"}, 2, "give --from-data with it"},
        {{"--from-data", "--markers", "x.csv", "--song", "a.wav", "a.json", "b.json"},
         2,
         "--song names the song of one data file"},
        {{"--from-data", "--markers", "x.csv", "--plot", "p.png", "a.json"},
         2,
         "--from-data writes only markers"},
        {{"--markers", "x.csv", "-o", "x.csv", "a.wav"}, 2, "would both write"},
        {{"--demo", "--markers", "demo.otio"},
         1,
         "references the song's file, and this song has none"},
        {{"--markers", "a.wav/x.csv", "a.wav"}, 1, "a.wav/x.csv"},
    };
    for (const Case& c : cases) {
        const AnalyseRun run = Run(c.arguments);
        EXPECT_TRUE(run.exit.exited && run.exit.code == c.code)
            << c.arguments[0] << " " << c.arguments[1] << ": " << run.exit.Describe();
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    // Nothing is left by any of them: no data file, no markers.
    EXPECT_EQ(Listing(m_dir.path()), (std::set<std::string>{"a.wav", "b.wav"})) << "left behind";
}

}  // namespace
