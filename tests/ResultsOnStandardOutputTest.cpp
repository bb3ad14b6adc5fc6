// When standard output carries results (--json, -o -), it carries nothing else: the
// analyser's debug lines go to standard error, and -o - is the data file itself. While the
// descriptor dumps are on, a batch analyses one song at a time so that the dumps are whole.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "AudioFiles.h"
#include "DemoSong.h"
#include "MusicAnalyseRun.h"
#include "ScopedEnvironment.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using tavlotest::AnalyseRun;

// A line the analyser writes while C:\TavloDebug exists, at every song's end.
constexpr const char* kDebugLine = "songDuration = ";
constexpr const char* kDumpNote = "DescriptorWavs exists: the songs are analysed one at a time";

class ResultsOnStandardOutputTest : public ::testing::Test {
  protected:
    fs::path MakeSong(const std::string& name, double seconds = 2.0) {
        const DemoSongParams params{seconds, 120.0, 44100, 2, 0x7A51u};
        hosttest::WriteWav16(m_dir / name, GenerateDemoSong(params), 44100, 2);
        return m_dir / name;
    }
    AnalyseRun Run(const std::vector<std::string>& arguments, const fs::path& input = {}) {
        return tavlotest::RunMusicAnalyse(m_dir.path(), arguments, input);
    }
    std::string Read(const std::string& name) { return tavlotest::ReadFile(m_dir / name); }

    tavlotest::TempDir m_dir;
    // Where a run would leave a temporary directory of its own.
    tavlotest::TempDir m_temporary;
    tavlotest::ScopedEnvironment m_tmpdir{"TMPDIR", m_temporary.path().string()};
};

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// -o - writes the data file, exactly as -o FILE would, to standard output; the summary goes
// to standard error, and no file is left anywhere (no "-", no temporary file).
TEST_F(ResultsOnStandardOutputTest, DashWritesTheDataFileToStandardOutput) {
    MakeSong("a.wav");
    ASSERT_EQ(Run({"-o", "saved.json", "a.wav"}).exit.code, 0);
    const std::string saved = Read("saved.json");
    ASSERT_FALSE(saved.empty());
    const auto before = tavlotest::Listing(m_dir.path());

    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        fs::path standardInput;
    } cases[] = {{"a file", {"-o", "-", "a.wav"}, {}},
                 {"standard input", {"-o", "-", "-"}, m_dir / "a.wav"}};
    for (const Case& c : cases) {
        const AnalyseRun run = Run(c.arguments, c.standardInput);
        EXPECT_EQ(run.exit.code, 0) << c.name << ": " << run.err;
        EXPECT_EQ(run.out, saved) << c.name;
        EXPECT_NE(run.err.find("data file: standard output\n"), std::string::npos)
            << c.name << ": " << run.err;
        EXPECT_EQ(tavlotest::Listing(m_dir.path()), before) << c.name;
        EXPECT_TRUE(fs::is_empty(m_temporary.path())) << c.name;
    }
}

// The data file's members of a --json line, as the data file holds them.
std::string DataOfJsonLine(const std::string& line) {
    auto printed = nlohmann::ordered_json::parse(line, nullptr, false);
    if (!printed.is_object()) return "not JSON: " + line;
    printed.erase("input");
    return printed.dump();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// --json without -o prints the data and leaves no data file anywhere (nor a temporary one);
// the outputs asked for by their own path are still written, and with -o the data files
// are left too.
TEST_F(ResultsOnStandardOutputTest, JsonWithoutOutputLeavesNoDataFile) {
    MakeSong("a.wav");
    MakeSong("b.wav", 2.5);
    ASSERT_EQ(Run({"-o", "saved/", "a.wav", "b.wav"}).exit.code, 0);
    const std::string savedA = nlohmann::ordered_json::parse(Read("saved/a.wav.mmdf.json")).dump();
    const std::string savedB = nlohmann::ordered_json::parse(Read("saved/b.wav.mmdf.json")).dump();
    const auto before = tavlotest::Listing(m_dir.path());

    const struct {
        const char* name;
        std::vector<std::string> arguments;
        fs::path standardInput;
        std::vector<std::string> expected;  // each line's data file
    } cases[] = {
        {"files", {"--json", "a.wav", "b.wav"}, {}, {savedA, savedB}},
        {"standard input", {"--json", "-"}, m_dir / "a.wav", {savedA}},
        {"quiet", {"-q", "--json", "a.wav"}, {}, {savedA}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AnalyseRun run = Run(c.arguments, c.standardInput);
        EXPECT_EQ(run.exit.code, 0) << run.err;
        const auto lines = Lines(run.out);
        ASSERT_EQ(lines.size(), c.expected.size()) << run.out;
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(DataOfJsonLine(lines[i]), c.expected[i]);
        EXPECT_EQ(tavlotest::Listing(m_dir.path()), before);
        EXPECT_TRUE(fs::is_empty(m_temporary.path()));
    }

    // Outputs named by their own path are written; the manifest names no data file.
    const AnalyseRun named = Run({"--json", "--labels=labels/", "--plot", "pictures/", "--manifest",
                                  "m.jsonl", "a.wav", "b.wav"});
    ASSERT_EQ(named.exit.code, 0) << named.err;
    EXPECT_TRUE(fs::is_regular_file(m_dir / "labels" / "a.wav.labels.txt"));
    EXPECT_TRUE(fs::is_regular_file(m_dir / "pictures" / "b.wav.png"));
    const auto manifest = Lines(Read("m.jsonl"));
    ASSERT_EQ(manifest.size(), 2u);
    for (const auto& line : manifest) {
        const auto entry = nlohmann::json::parse(line);
        EXPECT_EQ(entry["status"], "ok") << line;
        EXPECT_TRUE(entry["output"].is_null()) << line;
        EXPECT_EQ(entry["output_sha256"].get<std::string>().size(), 64u) << line;
    }
    auto after = tavlotest::Listing(m_dir.path());
    for (const char* made : {"labels", "pictures", "m.jsonl"}) after.erase(made);
    EXPECT_EQ(after, before);
    EXPECT_TRUE(fs::is_empty(m_temporary.path()));

    // With -o, both.
    const AnalyseRun both = Run({"--json", "-o", "out/", "a.wav"});
    ASSERT_EQ(both.exit.code, 0) << both.err;
    EXPECT_EQ(DataOfJsonLine(both.out), savedA);
    EXPECT_EQ(nlohmann::ordered_json::parse(Read("out/a.wav.mmdf.json")).dump(), savedA);
}

// What needs a data file beside its song needs -o with --json: a usage error before anything
// runs; with -o it is done.
TEST_F(ResultsOnStandardOutputTest, JsonWithoutOutputRefusesWhatNeedsTheDataFile) {
    MakeSong("a.wav");
    const auto before = tavlotest::Listing(m_dir.path());
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"--json", "--labels", "a.wav"}, {"--json", "--skip-up-to-date", "a.wav"}}) {
        const AnalyseRun run = Run(arguments);
        EXPECT_EQ(run.exit.code, 2) << arguments[1];
        EXPECT_NE(run.err.find("give"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(tavlotest::Listing(m_dir.path()), before);
    }
    const AnalyseRun labelled =
        Run({"--json", "-o", "out/", "--labels", "--skip-up-to-date", "a.wav"});
    EXPECT_EQ(labelled.exit.code, 0) << labelled.err;
    EXPECT_TRUE(fs::is_regular_file(m_dir / "out" / "a.wav.labels.txt"));
}

// -o - with several inputs cannot be honoured: a usage error before anything is analysed.
TEST_F(ResultsOnStandardOutputTest, DashWithSeveralInputsIsAUsageError) {
    MakeSong("a.wav");
    MakeSong("b.wav");
    const auto before = tavlotest::Listing(m_dir.path());
    const AnalyseRun run = Run({"-o", "-", "a.wav", "b.wav"});
    EXPECT_EQ(run.exit.code, 2) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(Count(run.err, "\n"), 1u) << run.err;
    EXPECT_EQ(tavlotest::Listing(m_dir.path()), before);
}

struct DebugOutputCase {
    const char* name;
    std::vector<std::string> options;
    bool resultsOnStandardOutput;
};
void PrintTo(const DebugOutputCase& c, std::ostream* os) { *os << c.name; }

class DebugOutput : public ResultsOnStandardOutputTest,
                    public ::testing::WithParamInterface<DebugOutputCase> {};

// With C:\TavloDebug present the analyser writes debug lines to what it takes for standard
// output. When the results are there, the lines go to standard error and the results stay
// readable (`--json | jq`); a plain run keeps them on standard output beside its summary.
TEST_P(DebugOutput, StaysOutOfTheResults) {
    const DebugOutputCase& c = GetParam();
    tavlotest::ScopedDriveC drive;
    drive.CreateDebugDir();
    MakeSong("a.wav");
    MakeSong("b.wav", 2.5);
    std::vector<std::string> arguments = c.options;
    arguments.push_back("a.wav");
    if (c.options[0] != "-o") arguments.push_back("b.wav");

    const AnalyseRun run = Run(arguments);
    ASSERT_EQ(run.exit.code, 0) << run.err;
    if (!c.resultsOnStandardOutput) {
        EXPECT_NE(run.out.find(kDebugLine), std::string::npos) << run.out;
        return;
    }
    EXPECT_EQ(run.out.find(kDebugLine), std::string::npos) << run.out;
    EXPECT_NE(run.err.find(kDebugLine), std::string::npos) << run.err;
    std::istringstream lines(run.out);
    size_t documents = 0;
    for (std::string line; std::getline(lines, line);) {
        if (c.options[0] == "-o") break;  // one document over several lines
        EXPECT_TRUE(nlohmann::json::accept(line)) << line;
        ++documents;
    }
    if (c.options[0] == "-o") {
        EXPECT_TRUE(nlohmann::json::accept(run.out)) << run.out;
    } else {
        EXPECT_EQ(documents, 2u) << run.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, DebugOutput,
                         ::testing::Values(DebugOutputCase{"json", {"--json"}, true},
                                           DebugOutputCase{
                                               "data_file_to_standard_output", {"-o", "-"}, true},
                                           DebugOutputCase{"summary", {"--no-progress"}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A dump's header states the sizes of what the file holds: (RIFF size, data size, frames).
struct DumpLayout {
    bool whole = false;
    uint32_t frames = 0;
};

uint32_t Le32(const std::string& bytes, size_t at) {
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
           uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
}

DumpLayout ReadDump(const fs::path& path) {
    const std::string bytes = tavlotest::ReadFile(path);
    DumpLayout layout;
    if (bytes.size() < 46 || bytes.compare(0, 4, "RIFF") != 0 ||
        bytes.compare(8, 8, "WAVEfmt ") != 0 || bytes.compare(38, 4, "data") != 0)
        return layout;
    const uint32_t data = Le32(bytes, 42);
    layout.whole = Le32(bytes, 4) == bytes.size() - 8 && data == bytes.size() - 46 && data % 4 == 0;
    layout.frames = data / 4;
    return layout;
}

struct DumpBatchCase {
    const char* name;
    const char* jobs;
    int songs;
    bool expectNote;
};
void PrintTo(const DumpBatchCase& c, std::ostream* os) { *os << c.name; }

class DumpBatch : public ResultsOnStandardOutputTest,
                  public ::testing::WithParamInterface<DumpBatchCase> {};

// While C:\TavloDebug\DescriptorWavs exists, the songs of a batch take turns, whatever -j
// says, and the program says so once: the three dump files are whole, and all of one song.
TEST_P(DumpBatch, SongsTakeTurnsAndTheDumpsAreWhole) {
    const DumpBatchCase& c = GetParam();
    tavlotest::ScopedDriveC drive;
    const fs::path dumps = drive.CreateDebugDir() / "DescriptorWavs";
    fs::create_directory(dumps);
    std::vector<std::string> arguments = {"-j", c.jobs};
    std::set<uint32_t> songFrames;
    for (int i = 0; i < c.songs; ++i) {
        const double seconds = 1.5 + 0.5 * i;
        // Piece by piece: GCC 12 warns falsely about "s" + std::to_string(i) (-Wrestrict).
        std::string name = "s";
        name += std::to_string(i);
        name += ".wav";
        MakeSong(name, seconds);
        arguments.push_back(name);
        songFrames.insert(uint32_t(seconds * 44100));
    }

    const AnalyseRun run = Run(arguments);
    ASSERT_EQ(run.exit.code, 0) << run.err;
    EXPECT_EQ(Count(run.err, kDumpNote), c.expectNote ? 1u : 0u) << run.err;
    std::set<uint32_t> dumped;
    for (const char* file : {"CutHints.wav", "FlashHints.wav", "Loudness.wav"}) {
        const DumpLayout layout = ReadDump(dumps / file);
        EXPECT_TRUE(layout.whole) << file;
        EXPECT_EQ(songFrames.count(layout.frames), 1u) << file << ": " << layout.frames;
        dumped.insert(layout.frames);
    }
    EXPECT_EQ(dumped.size(), 1u) << "the dumps are of different songs";
}

INSTANTIATE_TEST_SUITE_P(Batches, DumpBatch,
                         ::testing::Values(DumpBatchCase{"four_songs_four_jobs", "4", 4, true},
                                           DumpBatchCase{"six_songs_three_jobs", "3", 6, true},
                                           DumpBatchCase{"one_song", "4", 1, false},
                                           DumpBatchCase{"one_job", "1", 3, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
