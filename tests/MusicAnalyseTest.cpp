// Runs the built musicanalyse program on files made for the purpose and checks what it
// writes, prints and answers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "AudioFiles.h"
#include "DemoSong.h"
#include "SvgBeatLines.h"
#include "TestSupport.h"
#include "plot/PlotCairo.h"

#ifndef MUSICANALYSE_PROGRAM
#error "the build names the program under test"
#endif
#ifndef MUSICANALYSER_MODULE
#error "the build names the analyser module"
#endif
#ifndef TAVLO_PLOT_MODULE
#error "the build names the plot module"
#endif
#ifndef TAVLO_REGISTRATION_TOOL
#error "the build names the registration tool"
#endif

namespace {

namespace fs = std::filesystem;
using hosttest::CommandResult;
using hosttest::Quoted;
using hosttest::RunCommand;
using hosttest::RunFfmpeg;

std::string Program() { return Quoted(MUSICANALYSE_PROGRAM); }

std::string WithModule() { return Program() + " --module " + Quoted(MUSICANALYSER_MODULE); }

nlohmann::json ReadJson(const fs::path& path) {
    return nlohmann::json::parse(tavlotest::ReadFile(path), nullptr, false);
}

std::set<std::string> Listing(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
    return names;
}

size_t LineCount(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

// Runs a shell command line with a terminal as its standard input, output and error, and
// returns what it wrote to the terminal.
std::string RunOnTerminal(const std::string& commandLine) {
    int terminal = -1;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", commandLine.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    EXPECT_GT(pid, 0) << "no terminal for " << commandLine;
    if (pid < 0) return {};
    std::string written;
    char buffer[4096];
    // Reading ends with EIO once the last process on the terminal has closed it.
    for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        written.append(buffer, static_cast<size_t>(n));
    }
    close(terminal);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << commandLine << "\n" << written;
    return written;
}

class MusicAnalyseTest : public ::testing::Test {
  protected:
    // A few seconds of the demo song, as a WAV file of 16-bit PCM.
    fs::path MakeSong(const std::string& name, double seconds = 3.0, double bpm = 120.0,
                      int rate = 44100, int channels = 2, uint32_t seed = 0x7A51u) {
        DemoSongParams params{seconds, bpm, rate, channels, seed};
        const auto path = m_dir / name;
        hosttest::WriteWav16(path, GenerateDemoSong(params), rate, channels);
        return path;
    }
    // The demo song converted by ffmpeg with `arguments` into `name`.
    fs::path Convert(const fs::path& source, const std::string& name,
                     const std::string& arguments) {
        const auto path = m_dir / name;
        RunFfmpeg("-i " + Quoted(source) + " " + arguments + " " + Quoted(path));
        return path;
    }
    CommandResult Analyse(const std::string& arguments, const std::string& before = "") {
        return RunCommand("cd " + Quoted(m_dir.path()) + " && " + before + WithModule() +
                          " --no-progress " + arguments);
    }

    tavlotest::TempDir m_dir;
};

struct FormatCase {
    const char* name;
    const char* file;
    const char* ffmpegArguments;
    const char* summaryNote;  // what the summary says about the conversion, or ""
};

class MusicAnalyseFormats : public MusicAnalyseTest,
                            public ::testing::WithParamInterface<FormatCase> {};

TEST_P(MusicAnalyseFormats, WritesTheDataFile) {
    const FormatCase& c = GetParam();
    const auto wav = MakeSong("source.wav");
    const auto input = Convert(wav, c.file, c.ffmpegArguments);

    CommandResult run = Analyse(Quoted(input));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const auto data = ReadJson(input.string() + ".mmdf.json");
    ASSERT_FALSE(data.is_discarded());
    EXPECT_TRUE(data.contains("tempo"));
    EXPECT_NE(run.out.find(c.file), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(c.summaryNote), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, MusicAnalyseFormats,
    ::testing::Values(
        FormatCase{"mp3", "song.mp3", "", ""}, FormatCase{"aac", "song.m4a", "", ""},
        FormatCase{"flac", "song.flac", "", ""},
        FormatCase{"vorbis", "song.ogg", "-c:a libvorbis", ""},
        FormatCase{"opus", "song.opus", "", ""}, FormatCase{"mono", "mono.wav", "-ac 1", ""},
        FormatCase{"eight_bit", "u8.wav", "-c:a pcm_u8", ""},
        FormatCase{"twenty_four_bit", "s24.wav", "-c:a pcm_s24le", ""},
        FormatCase{"float", "f32.wav", "-c:a pcm_f32le", ""},
        FormatCase{"six_channels", "six.wav", "-af aformat=channel_layouts=5.1",
                   "mixed 6 channels down to stereo"},
        FormatCase{"rate_192k", "hi.wav", "-ar 192000", "resampled from 192000 Hz to 96000 Hz"},
        FormatCase{"rate_4k", "low.wav", "-ar 4000", ""},
        FormatCase{"rate_1000", "lowest.wav", "-ar 1000", "resampled from 1000 Hz to 8000 Hz"},
        FormatCase{"video_soundtrack", "clip.mkv",
                   "-f lavfi -i testsrc=d=3:s=96x64 -map 0:a -map 1:v -c:v mpeg4 -shortest", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MusicAnalyseTest, SamePcmAsWavFlacAndStandardInputGivesIdenticalDescriptors) {
    const auto wav = MakeSong("same.wav", 4.0, 100.0);
    const auto flac = Convert(wav, "same.flac", "");
    ASSERT_EQ(Analyse("same.wav same.flac").exitCode, 0);
    ASSERT_EQ(Analyse("- < same.flac").exitCode, 0);
    const auto fromWav = ReadJson(m_dir / "same.wav.mmdf.json");
    ASSERT_FALSE(fromWav.is_discarded());
    EXPECT_EQ(fromWav, ReadJson(m_dir / "same.flac.mmdf.json"));
    EXPECT_EQ(fromWav, ReadJson(m_dir / "stdin.mmdf.json"));
}

// A song long enough to be decoded on several threads gives the data file of the same
// song decoded by ffmpeg into a WAV file.
TEST_F(MusicAnalyseTest, LongLossySongsGiveTheDataFileOfTheirDecodedPcm) {
    const auto wav = MakeSong("long.wav", 40.0, 128.0);
    for (const std::string encoded : {"long.mp3", "long.ogg"}) {
        Convert(wav, encoded, encoded == "long.mp3" ? "-c:a libmp3lame" : "-c:a libvorbis");
        Convert(m_dir / encoded, encoded + ".wav", "-c:a pcm_s16le");
        ASSERT_EQ(Analyse(encoded + " " + encoded + ".wav").exitCode, 0) << encoded;
        const std::string fromWav = tavlotest::ReadFile(m_dir / (encoded + ".wav.mmdf.json"));
        EXPECT_FALSE(fromWav.empty()) << encoded;
        EXPECT_EQ(tavlotest::ReadFile(m_dir / (encoded + ".mmdf.json")), fromWav) << encoded;
    }
}

TEST_F(MusicAnalyseTest, ParallelJobsGiveTheSameFilesAsOneAtATime) {
    std::string inputs;
    for (int i = 0; i < 8; ++i) {
        const auto name = "song" + std::to_string(i) + ".wav";
        MakeSong(name, 2.0 + 0.25 * i, 90.0 + 10 * i, 44100, 1 + i % 2, 100 + i);
        inputs += " " + name;
    }
    ASSERT_EQ(Analyse("-j 1 -o one/" + inputs).exitCode, 0);
    ASSERT_EQ(Analyse("-j 4 -o four/" + inputs).exitCode, 0);
    // The longest start first; the songs are still reported in the order given.
    CommandResult json = Analyse("-j 3 --json -o three/" + inputs);
    ASSERT_EQ(json.exitCode, 0) << json.err;
    std::istringstream lines(json.out);
    for (int i = 0; i < 8; ++i) {
        const auto name = "song" + std::to_string(i) + ".wav.mmdf.json";
        const std::string one = tavlotest::ReadFile(m_dir / "one" / name);
        EXPECT_FALSE(one.empty()) << name;
        EXPECT_EQ(one, tavlotest::ReadFile(m_dir / "four" / name)) << name;
        std::string line;
        std::getline(lines, line);
        auto printed = nlohmann::ordered_json::parse(line);
        EXPECT_EQ(printed["input"], "song" + std::to_string(i) + ".wav");
        printed.erase("input");
        EXPECT_EQ(printed.dump(), nlohmann::ordered_json::parse(one).dump()) << name;
    }
}

TEST_F(MusicAnalyseTest, PacketSizeDoesNotChangeTheDescriptors) {
    MakeSong("cut.wav", 3.0);
    ASSERT_EQ(Analyse("-o default.json cut.wav").exitCode, 0);
    ASSERT_EQ(Analyse("--packet-frames 777 -o odd.json cut.wav").exitCode, 0);
    auto byDefault = ReadJson(m_dir / "default.json");
    auto odd = ReadJson(m_dir / "odd.json");
    // The packet statistics are means over packets, so they follow the cutting.
    EXPECT_NE(byDefault["packetStatistics"], odd["packetStatistics"]);
    byDefault.erase("packetStatistics");
    odd.erase("packetStatistics");
    EXPECT_EQ(byDefault, odd);
}

// One line per input, in the order given: the input first, then the data file's members in
// its order with its numbers in its digits, or for a failed input the error. A path that is
// not UTF-8 shows U+FFFD for each invalid byte, and its exact bytes in hex beside it.
TEST_F(MusicAnalyseTest, JsonLinesNameTheInputThenHoldTheDataFileOrTheError) {
    MakeSong("a.wav");
    const std::string latin1 = "caf\xE9.wav";
    fs::copy_file(MakeSong("b.wav", 2.0, 140.0), m_dir / latin1);
    CommandResult run = Analyse("--json -o out/ a.wav missing.wav " + Quoted(latin1));
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const struct {
        const char* input;
        const char* inputBytes;  // null: no such member
        const char* dataFile;    // null: the input failed
    } expected[] = {
        {"a.wav", nullptr, "a.wav.mmdf.json"},
        {"missing.wav", nullptr, nullptr},
        {"caf\xEF\xBF\xBD.wav", "636166e92e776176", "caf\xE9.wav.mmdf.json"},
    };
    ASSERT_EQ(LineCount(run.out), std::size(expected)) << run.out;
    std::istringstream lines(run.out);
    for (const auto& e : expected) {
        SCOPED_TRACE(e.input);
        std::string line;
        std::getline(lines, line);
        auto printed = nlohmann::ordered_json::parse(line);
        ASSERT_FALSE(printed.empty());
        EXPECT_EQ(printed.begin().key(), "input");
        EXPECT_EQ(printed["input"], e.input);
        printed.erase("input");
        if (e.inputBytes) {
            EXPECT_EQ(printed.begin().key(), "inputBytes");
            EXPECT_EQ(printed["inputBytes"], e.inputBytes);
            printed.erase("inputBytes");
        } else {
            EXPECT_FALSE(printed.contains("inputBytes"));
        }
        if (e.dataFile) {
            EXPECT_EQ(printed.dump(),
                      nlohmann::ordered_json::parse(tavlotest::ReadFile(m_dir / "out" / e.dataFile))
                          .dump());
        } else {
            EXPECT_EQ(printed, (nlohmann::ordered_json{{"error", "no such file"}}));
        }
    }
}

// No input at all (an empty glob, an xargs with nothing to pass) is a usage error that
// writes nothing; the demo song runs only when asked for.
TEST_F(MusicAnalyseTest, DemoSongIsAnalysedOnlyWhenAskedFor) {
    CommandResult none =
        RunCommand("cd " + Quoted(m_dir.path()) + " && " + Program() + " --no-progress");
    EXPECT_EQ(none.exitCode, 2) << none.err;
    EXPECT_NE(none.err.find("no input given"), std::string::npos) << none.err;
    EXPECT_TRUE(Listing(m_dir.path()).empty());
    CommandResult run =
        RunCommand("cd " + Quoted(m_dir.path()) + " && " + Program() + " --no-progress --demo");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto data = ReadJson(m_dir / "demo.mmdf.json");
    ASSERT_FALSE(data.is_discarded());
    // The demo song is made at 120 beats per minute.
    EXPECT_NEAR(data["tempo"].get<double>(), 120.0, 2.0);
    EXPECT_NE(run.out.find("demo.mmdf.json"), std::string::npos) << run.out;
}

TEST_F(MusicAnalyseTest, OutputOptionsPlaceTheFiles) {
    MakeSong("s.wav");
    ASSERT_EQ(Analyse("-o named.json --labels --plot picture.svg s.wav").exitCode, 0);
    EXPECT_TRUE(fs::exists(m_dir / "named.json"));
    EXPECT_FALSE(tavlotest::ReadFile(m_dir / "s.wav.labels.txt").empty());
    EXPECT_NE(tavlotest::ReadFile(m_dir / "picture.svg").find("<svg"), std::string::npos);

    ASSERT_EQ(Analyse("-o out/ --labels=marks.txt --plot pictures/ s.wav").exitCode, 0);
    EXPECT_TRUE(fs::exists(m_dir / "out" / "s.wav.mmdf.json"));
    EXPECT_TRUE(fs::exists(m_dir / "marks.txt"));
    EXPECT_EQ(tavlotest::ReadFile(m_dir / "pictures" / "s.wav.png").substr(1, 3), "PNG");
}

// --plot-beats adds a line per beat of the grid the beat markers come from, at its time and as
// faint as its confidence; the rest of the picture is the default one, byte for byte.
TEST_F(MusicAnalyseTest, PictureShowsTheBeatGridOnlyWhenAskedFor) {
    ASSERT_EQ(Analyse("--demo -o plain.json --plot plain.svg").exitCode, 0);
    const CommandResult run = Analyse(
        "--demo -o beats.json --plot beats.svg --plot-beats --markers beats.csv "
        "--marker-kinds beat --silence-gate off");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string plain = tavlotest::ReadFile(m_dir / "plain.svg");
    const std::string beats = tavlotest::ReadFile(m_dir / "beats.svg");
    EXPECT_TRUE(tavlotest::SvgBeatLines(plain).empty());
    EXPECT_TRUE(tavlotest::WithoutSvgBeatLines(beats) == plain);

    std::vector<std::pair<double, double>> markers;  // time, strength
    std::istringstream csv(tavlotest::ReadFile(m_dir / "beats.csv"));
    std::string row;
    std::getline(csv, row);
    while (std::getline(csv, row)) {
        std::istringstream fields(row);
        std::string time, timecode, kind, strength;
        std::getline(fields, time, ',');
        std::getline(fields, timecode, ',');
        std::getline(fields, kind, ',');
        std::getline(fields, strength, ',');
        ASSERT_EQ(kind, "beat") << row;
        markers.emplace_back(std::stod(time), std::stod(strength));
    }
    // The demo song is 30 s at 120 BPM.
    ASSERT_GE(markers.size(), 55u);
    const auto lines = tavlotest::SvgBeatLines(beats);
    ASSERT_EQ(lines.size(), markers.size());
    const PlotLayout layout = ComputePlotLayout(1600, 600, 30.0);
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_NEAR(lines[i].x, GridLineX(layout, markers[i].first), 1.0) << "beat " << i;
        EXPECT_NEAR(
            lines[i].opacity,
            plotstyle::kMinBeatOpacity +
                (plotstyle::kMaxBeatOpacity - plotstyle::kMinBeatOpacity) * markers[i].second,
            0.01)
            << "beat " << i;
    }

    const CommandResult alone = Analyse("--demo --plot-beats");
    EXPECT_EQ(alone.exitCode, 2);
    EXPECT_NE(alone.err.find("--plot-beats requires --plot"), std::string::npos) << alone.err;
}

TEST_F(MusicAnalyseTest, PictureThatCannotBeWrittenLeavesTheEarlierOneWhole) {
    MakeSong("p.wav");
    std::ofstream(m_dir / "earlier.png") << "the earlier picture";
    const auto before = Listing(m_dir.path());
    // The data file fits under a 20 kB file-size limit; the picture does not.
    CommandResult run = Analyse("--plot earlier.png p.wav", "ulimit -f 20 && ");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("p.wav: cannot draw the plot: cannot write plot 'earlier.png'"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(tavlotest::ReadFile(m_dir / "earlier.png"), "the earlier picture");
    EXPECT_EQ(Listing(m_dir.path()), before) << "files left behind";
}

TEST_F(MusicAnalyseTest, TruncatedFilesAreAnalysedWithAWarning) {
    for (const char* name : {"cut.wav", "cut.mp3"}) {
        const auto full = Convert(MakeSong("full.wav", 4.0), std::string("full_") + name, "");
        fs::copy_file(full, m_dir / name);
        fs::resize_file(m_dir / name, fs::file_size(full) / 2);
        CommandResult run = Analyse(name);
        EXPECT_EQ(run.exitCode, 0) << name << run.err;
        EXPECT_NE(run.err.find(std::string(name) + ": warning: truncated"), std::string::npos)
            << run.err;
        EXPECT_TRUE(fs::exists(m_dir / (std::string(name) + ".mmdf.json"))) << name;
    }
}

TEST_F(MusicAnalyseTest, SilenceIsAnalysed) {
    hosttest::WriteWav16(m_dir / "silence.wav", std::vector<int16_t>(44100 * 2 * 2, 0), 44100, 2);
    CommandResult run = Analyse("silence.wav");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_FALSE(ReadJson(m_dir / "silence.wav.mmdf.json").is_discarded());
}

struct BadInputCase {
    const char* name;
    const char* file;
    const char* reason;  // a part of the message
};

class MusicAnalyseBadInput : public MusicAnalyseTest,
                             public ::testing::WithParamInterface<BadInputCase> {
  protected:
    // Makes the bad input; returns extra arguments for the command line.
    std::string Make(const std::string& kind, const fs::path& path) {
        if (kind == "directory") fs::create_directory(path);
        if (kind == "empty") std::ofstream{path};
        if (kind == "random_bytes") {
            std::ofstream out(path, std::ios::binary);
            uint32_t x = 99;
            for (int i = 0; i < 40000; ++i) out.put(static_cast<char>((x = x * 69069u + 1) >> 24));
        }
        if (kind == "text") std::ofstream(path) << "Not a song, only words.\n";
        if (kind == "image")
            RunFfmpeg("-f lavfi -i testsrc=s=64x48 -frames:v 1 -c:v png " + Quoted(path));
        if (kind == "video_without_audio")
            RunFfmpeg("-f lavfi -i testsrc=d=1:s=64x48 -c:v mpeg4 " + Quoted(path));
        if (kind == "unwritable_directory") {
            fs::copy_file(MakeSong("good.wav"), path);
            return "-o /proc/self/";
        }
        if (kind == "read_only_data_file") {
            fs::copy_file(MakeSong("good.wav"), path);
            const fs::path dataFile = path.string() + ".mmdf.json";
            std::ofstream(dataFile) << "kept";
            fs::permissions(dataFile, fs::perms::owner_read | fs::perms::group_read);
            return "";
        }
        if (kind == "disk_full") {
            fs::copy_file(MakeSong("good.wav", 30.0), path);
            return "";
        }
        return "";
    }
};

TEST_P(MusicAnalyseBadInput, NamesTheFileAndTheReasonAndLeavesNothing) {
    const BadInputCase& c = GetParam();
    const std::string extra = Make(c.name, m_dir / c.file);
    MakeSong("fine.wav");
    const auto before = Listing(m_dir.path());

    // A file-size limit makes the data file's write fail as on a full disk.
    const std::string limit = std::string(c.name) == "disk_full" ? "ulimit -f 8 && " : "";
    CommandResult run = RunCommand("cd " + Quoted(m_dir.path()) + " && " + limit + WithModule() +
                                   " --no-progress " + extra + " " + Quoted(c.file) + " fine.wav");
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const std::string expected = std::string("musicanalyse: ") + c.file + ": ";
    ASSERT_NE(run.err.find(expected), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    // One line for the file.
    size_t linesAboutTheFile = 0;
    for (size_t at = run.err.find(expected); at != std::string::npos;
         at = run.err.find(expected, at + 1))
        ++linesAboutTheFile;
    EXPECT_EQ(linesAboutTheFile, 1u) << run.err;

    auto after = Listing(m_dir.path());
    if (std::string(c.name) != "disk_full" && extra.empty()) {
        // The good song beside the bad one is still analysed.
        EXPECT_EQ(after.erase("fine.wav.mmdf.json"), 1u) << run.err;
    } else {
        after.erase("fine.wav.mmdf.json");
    }
    EXPECT_EQ(after, before) << "files left behind";
    if (std::string(c.name) == "read_only_data_file") {
        EXPECT_EQ(tavlotest::ReadFile(m_dir / "kept.wav.mmdf.json"), "kept");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, MusicAnalyseBadInput,
    ::testing::Values(BadInputCase{"missing", "missing.mp3", "no such file"},
                      BadInputCase{"directory", "folder", "is a directory"},
                      BadInputCase{"empty", "empty.mp3", "empty file"},
                      BadInputCase{"random_bytes", "noise.bin", "audio"},
                      BadInputCase{"text", "notes.txt", "not an audio"},
                      BadInputCase{"image", "picture.png", "no audio stream"},
                      BadInputCase{"video_without_audio", "silent.mkv", "no audio stream"},
                      BadInputCase{"unwritable_directory", "song.wav", "cannot write"},
                      BadInputCase{"read_only_data_file", "kept.wav",
                                   "cannot write kept.wav.mmdf.json"},
                      BadInputCase{"disk_full", "long.wav", "cannot save"}),
    [](const auto& info) { return std::string(info.param.name); });

// A song shorter than a second is analysed like any other, with one warning line that its
// tempo and hints mean little (after the decoder's own warning for a lying header).
TEST_F(MusicAnalyseTest, SongsShorterThanASecondAreAnalysedWithAWarning) {
    const struct {
        const char* file;
        double seconds;
        bool headerClaimsAMinute;
        const char* warnings;  // the lines about the file, in order
    } cases[] = {
        {"blip.wav", 0.6, false,
         "musicanalyse: blip.wav: warning: shorter than a second (0.6 s): its tempo and hints "
         "mean little\n"},
        {"liar.wav", 0.05, true,
         "musicanalyse: liar.wav: warning: truncated: its header promises 60.00 s, only 0.05 s "
         "could be decoded\n"
         "musicanalyse: liar.wav: warning: shorter than a second (0.1 s): its tempo and hints "
         "mean little\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path path = m_dir / c.file;
        hosttest::WriteWav16(path, GenerateDemoSong({.durationSeconds = c.seconds}), 44100, 2);
        if (c.headerClaimsAMinute) {
            // A data chunk header that promises a minute.
            std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
            const uint32_t claimed = 44100 * 4 * 60;
            file.seekp(40);
            file.write(reinterpret_cast<const char*>(&claimed), 4);
        }
        CommandResult run = RunCommand("cd " + Quoted(m_dir.path()) + " && " + WithModule() +
                                       " --no-progress " + c.file);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, c.warnings);
        const auto data = nlohmann::json::parse(tavlotest::ReadFile(path.string() + ".mmdf.json"));
        EXPECT_GE(data["tempo"].get<double>(), 70.0);
        EXPECT_LE(data["tempo"].get<double>(), 140.0);
        EXPECT_FALSE(data["cutHints"]["time"].empty());
        EXPECT_FALSE(data["loudness"]["time"].empty());
    }
}

TEST_F(MusicAnalyseTest, UsageErrorsExitWithTwo) {
    MakeSong("a.wav");
    MakeSong("b.wav");
    for (const char* arguments : {"--no-such-option a.wav", "-j 0 a.wav", "-o one.json a.wav b.wav",
                                  "--plot picture.gif a.wav", "--packet-frames 0 a.wav",
                                  "a.wav a.wav", "--loudness loud a.wav"}) {
        CommandResult run = Analyse(arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments;
        EXPECT_NE(run.err.find("musicanalyse: "), std::string::npos) << arguments;
        EXPECT_FALSE(fs::exists(m_dir / "a.wav.mmdf.json")) << arguments;
    }
}

TEST_F(MusicAnalyseTest, ProgressBarOnlyOnATerminalAndNotWhenQuiet) {
    MakeSong("bar.wav");
    const std::string run = "cd " + Quoted(m_dir.path()) + " && " + WithModule();

    // Standard output goes to a file; what reaches the terminal is standard error.
    const std::string bar = RunOnTerminal(run + " bar.wav >summary.txt");
    EXPECT_NE(bar.find("bar.wav ["), std::string::npos) << bar;
    EXPECT_NE(bar.find("/ 0:03.0"), std::string::npos) << bar;
    EXPECT_TRUE(bar.ends_with("\033[J")) << "the bar is left on the terminal: " << bar;
    EXPECT_NE(tavlotest::ReadFile(m_dir / "summary.txt").find("bar.wav: 0:03.0"),
              std::string::npos);

    // A long name is shortened from the front, between characters.
    std::string accents;
    for (int i = 0; i < 30; ++i) accents += "\u00e9";
    fs::copy_file(m_dir / "bar.wav", m_dir / (accents + ".wav"));
    const std::string shortened = RunOnTerminal(run + " " + accents + ".wav >summary.txt");
    EXPECT_NE(shortened.find("..." + accents.substr(0, 18) + ".wav ["), std::string::npos)
        << shortened;

    EXPECT_EQ(RunOnTerminal(run + " --quiet bar.wav >summary.txt"), "");
    EXPECT_EQ(tavlotest::ReadFile(m_dir / "summary.txt"), "");
    EXPECT_EQ(RunOnTerminal(run + " --no-progress bar.wav >summary.txt"), "");
    EXPECT_NE(tavlotest::ReadFile(m_dir / "summary.txt").find("bar.wav: 0:03.0"),
              std::string::npos);
    CommandResult piped = RunCommand(run + " bar.wav");
    EXPECT_EQ(piped.exitCode, 0);
    EXPECT_EQ(piped.err, "");
}

// -q prints only errors and warnings, and the results asked for on standard output;
// --no-progress only takes the bar away.
TEST_F(MusicAnalyseTest, QuietPrintsOnlyErrorsWarningsAndTheResultsAskedFor) {
    MakeSong("a.wav");
    fs::create_directories(m_dir / "lib");
    MakeSong("lib/b.wav");
    hosttest::WriteWav16(m_dir / "blip.wav", GenerateDemoSong({.durationSeconds = 0.6}), 44100, 2);
    ASSERT_EQ(Analyse("-o saved.json a.wav").exitCode, 0);
    const std::string saved = tavlotest::ReadFile(m_dir / "saved.json");
    const std::string blip =
        "musicanalyse: blip.wav: warning: shorter than a second (0.6 s): its tempo and hints "
        "mean little\n";
    const struct {
        const char* arguments;
        int exitCode;
        const char* out;  // "data file": the saved data file; "json": one JSON line
        std::string err;
    } cases[] = {
        {"a.wav", 0, "", ""},
        {"--json a.wav", 0, "json", ""},
        {"-o - a.wav", 0, "data file", ""},
        {"blip.wav", 0, "", blip},
        {"missing.wav a.wav", 1, "", "musicanalyse: missing.wav: no such file\n"},
        {"-r lib -o out/ --manifest m.jsonl", 0, "", ""},
        {"--files-from /dev/null", 0, "", ""},
    };
    const std::string run = "cd " + Quoted(m_dir.path()) + " && " + WithModule() + " -q ";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        CommandResult quiet = RunCommand(run + c.arguments);
        EXPECT_EQ(quiet.exitCode, c.exitCode);
        EXPECT_EQ(quiet.err, c.err);
        if (std::string(c.out) == "data file") {
            EXPECT_EQ(quiet.out, saved);
        } else if (std::string(c.out) == "json") {
            EXPECT_EQ(LineCount(quiet.out), 1u) << quiet.out;
            EXPECT_TRUE(nlohmann::json::accept(quiet.out)) << quiet.out;
        } else {
            EXPECT_EQ(quiet.out, c.out);
        }
    }
    // Without -q the same runs tell what they did.
    CommandResult summary = Analyse("a.wav");
    EXPECT_NE(summary.out.find("a.wav: 0:03.0"), std::string::npos) << summary.out;
    CommandResult library = Analyse("-r lib -o out/ --manifest m.jsonl");
    EXPECT_NE(library.err.find("1 ok, 0 failed, 0 skipped"), std::string::npos) << library.err;
}

struct InterruptCase {
    const char* name;
    double secondsWritten;  // of a song whose header promises ten
    int signal;             // what interrupts the run
};

class MusicAnalyseInterrupt : public MusicAnalyseTest,
                              public ::testing::WithParamInterface<InterruptCase> {};

// Ctrl-C (or a hang-up, a quit, a polite kill) while the program waits for more of a song on
// standard input, before the first second has come and while the song is being analysed: the
// run is cancelled, nothing is left, and the process ends by that signal, as its parent
// expects (a shell reports 128 + n).
TEST_P(MusicAnalyseInterrupt, CtrlCWhileStandardInputWaitsEndsTheRunAndLeavesNothing) {
    const fs::path whole = MakeSong("whole.wav", 10.0);
    const std::string song = tavlotest::ReadFile(whole);
    const size_t bytes = 44 + static_cast<size_t>(GetParam().secondsWritten * 44100) * 4;
    ASSERT_LT(bytes, song.size());
    const auto before = Listing(m_dir.path());
    tavlotest::TempDir logs;

    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeEnds[0], STDIN_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        const int out = open((logs / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open((logs / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        if (chdir(m_dir.path().c_str()) != 0) _exit(126);
        execl(MUSICANALYSE_PROGRAM, MUSICANALYSE_PROGRAM, "--module", MUSICANALYSER_MODULE,
              "--no-progress", "-", static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    close(pipeEnds[0]);
    const int writer = pipeEnds[1];
    ASSERT_EQ(write(writer, song.data(), bytes), static_cast<ssize_t>(bytes));
    // Once the program has taken all that was written, it waits for the rest.
    for (int unread = 1; ioctl(writer, FIONREAD, &unread) == 0 && unread > 0;)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    kill(pid, GetParam().signal);
    int status = 0;
    // A bound on a hang, not a measure of speed: the run ends at once or never.
    bool ended = false;
    for (int wait = 0; wait < 2000 && !ended; ++wait) {
        ended = waitpid(pid, &status, WNOHANG) == pid;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    close(writer);
    ASSERT_TRUE(ended) << "Ctrl-C did not end a run waiting for standard input";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam().signal) << status;
    EXPECT_EQ(tavlotest::ReadFile(logs / "err"), "");
    EXPECT_EQ(Listing(m_dir.path()), before) << "files left behind";
}

INSTANTIATE_TEST_SUITE_P(Moments, MusicAnalyseInterrupt,
                         ::testing::Values(InterruptCase{"before_the_first_second", 0.25, SIGINT},
                                           InterruptCase{"during_the_analysis", 2.0, SIGINT},
                                           InterruptCase{"terminated", 2.0, SIGTERM},
                                           InterruptCase{"hung_up", 2.0, SIGHUP},
                                           InterruptCase{"quit", 2.0, SIGQUIT}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MusicAnalyseTest, ClosedStandardOutputEndsQuietly) {
    std::string inputs;
    for (const char* name : {"p0.wav", "p1.wav", "p2.wav", "p3.wav"}) {
        MakeSong(name);
        inputs += std::string(" ") + name;
    }
    CommandResult run =
        RunCommand("cd " + Quoted(m_dir.path()) + " && ( " + WithModule() +
                   " --no-progress -j 1 --json" + inputs + " 2>err.txt ) | head -n 1");
    EXPECT_EQ(LineCount(run.out), 1u);
    EXPECT_FALSE(nlohmann::json::parse(run.out, nullptr, false).is_discarded()) << run.out;
    EXPECT_EQ(tavlotest::ReadFile(m_dir / "err.txt"), "");
    // Every data file left is whole.
    for (const auto& entry : fs::directory_iterator(m_dir.path())) {
        const std::string name = entry.path().filename();
        if (name.ends_with(".mmdf.json")) {
            EXPECT_FALSE(ReadJson(entry.path()).is_discarded()) << name;
        } else {
            EXPECT_TRUE(name.ends_with(".wav") || name == "err.txt") << name << " left behind";
        }
    }
}

TEST_F(MusicAnalyseTest, FindsTheModuleBesideTheProgram) {
    MakeSong("a.wav");
    CommandResult run =
        RunCommand("cd " + Quoted(m_dir.path()) + " && " + Program() + " --no-progress a.wav");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    CommandResult version = RunCommand(Program() + " --version");
    EXPECT_EQ(version.exitCode, 0) << version.err;
    EXPECT_NE(version.out.find("data file format version "), std::string::npos) << version.out;
}

// Plain WAV files are read without FFmpeg; the decoder module that brings FFmpeg in is loaded
// for the first input that needs it, from where an installation puts it.
TEST_F(MusicAnalyseTest, FindsTheModuleWhereTheInstallationPutsIt) {
    MakeSong("a.wav");
    Convert(m_dir / "a.wav", "a.flac", "");
    const fs::path bin = m_dir / "prefix" / "bin";
    const fs::path moduleDir = (bin / MUSICANALYSER_INSTALLED_DIR).lexically_normal();
    fs::create_directories(bin);
    fs::create_directories(moduleDir);
    fs::copy_file(MUSICANALYSE_PROGRAM, bin / "musicanalyse");
    fs::copy_file(MUSICANALYSER_MODULE, moduleDir / fs::path(MUSICANALYSER_MODULE).filename());
    // An empty registry: only the installed layout can lead to the module.
    const std::string environment =
        "cd " + Quoted(m_dir.path()) + " && TAVLO_REGISTRY=" + Quoted(m_dir / "registry") + " ";
    CommandResult run =
        RunCommand(environment + Quoted(bin / "musicanalyse") + " --no-progress a.wav");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(fs::exists(m_dir / "a.wav.mmdf.json"));
    CommandResult version = RunCommand(environment + Quoted(bin / "musicanalyse") + " --version");
    EXPECT_NE(version.out.find(moduleDir.string()), std::string::npos) << version.out;

    CommandResult flac =
        RunCommand(environment + Quoted(bin / "musicanalyse") + " --no-progress a.flac");
    EXPECT_EQ(flac.exitCode, 1);
    EXPECT_NE(flac.err.find("cannot load the FFmpeg decoder module"), std::string::npos)
        << flac.err;
    fs::copy_file(TAVLO_DECODER_MODULE, moduleDir / fs::path(TAVLO_DECODER_MODULE).filename());
    flac = RunCommand(environment + Quoted(bin / "musicanalyse") + " --no-progress a.flac");
    EXPECT_EQ(flac.exitCode, 0) << flac.err;
    EXPECT_EQ(ReadJson(m_dir / "a.wav.mmdf.json"), ReadJson(m_dir / "a.flac.mmdf.json"));
}

// Cairo and FFmpeg come in only for a run that needs them, by the loader's own account of
// every object it maps (dlopen included). FFmpeg's own libraries bring Cairo too (its SVG
// decoder), so a run that decodes with FFmpeg says nothing of the plot module.
TEST_F(MusicAnalyseTest, MapsTheDrawingAndDecodingLibrariesOnlyForARunThatNeedsThem) {
    MakeSong("a.wav");
    Convert(m_dir / "a.wav", "a.flac", "");
    const struct {
        const char* arguments;
        bool ffmpeg;
        std::optional<bool> cairo;
    } cases[] = {{"a.wav", false, false},
                 {"--plot a.png a.wav", false, true},
                 {"-o b.json --plot b.svg a.wav", false, true},
                 {"a.flac", true, std::nullopt}};
    for (const auto& c : cases) {
        CommandResult run = Analyse(c.arguments, "LD_DEBUG=files ");
        EXPECT_EQ(run.exitCode, 0) << c.arguments << "\n" << run.err;
        EXPECT_EQ(run.err.find("libavcodec.so") != std::string::npos, c.ffmpeg) << c.arguments;
        if (c.cairo) {
            EXPECT_EQ(run.err.find("libcairo.so") != std::string::npos, *c.cairo) << c.arguments;
        }
    }
    EXPECT_EQ(tavlotest::ReadFile(m_dir / "a.png").substr(1, 3), "PNG");
    EXPECT_NE(tavlotest::ReadFile(m_dir / "b.svg").find("<svg"), std::string::npos);
}

// The plot module is looked for where an installation puts it, and a picture without it fails
// clearly, keeping nothing of the song.
TEST_F(MusicAnalyseTest, DrawsWithThePlotModuleWhereTheInstallationPutsIt) {
    MakeSong("a.wav");
    const fs::path bin = m_dir / "prefix" / "bin";
    const fs::path moduleDir = (bin / MUSICANALYSER_INSTALLED_DIR).lexically_normal();
    fs::create_directories(bin);
    fs::create_directories(moduleDir);
    fs::copy_file(MUSICANALYSE_PROGRAM, bin / "musicanalyse");
    fs::copy_file(MUSICANALYSER_MODULE, moduleDir / fs::path(MUSICANALYSER_MODULE).filename());
    const std::string program = "cd " + Quoted(m_dir.path()) +
                                " && TAVLO_REGISTRY=" + Quoted(m_dir / "registry") + " " +
                                Quoted(bin / "musicanalyse") + " --no-progress ";

    CommandResult plain = RunCommand(program + "a.wav");
    EXPECT_EQ(plain.exitCode, 0) << plain.err;
    CommandResult missing = RunCommand(program + "-o b.json --plot b.png a.wav");
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("a.wav: cannot draw the plot: cannot load the plot module: "),
              std::string::npos)
        << missing.err;
    EXPECT_FALSE(fs::exists(m_dir / "b.json"));
    EXPECT_FALSE(fs::exists(m_dir / "b.png"));

    fs::copy_file(TAVLO_PLOT_MODULE, moduleDir / fs::path(TAVLO_PLOT_MODULE).filename());
    CommandResult drawn = RunCommand(program + "-o b.json --plot b.png a.wav");
    EXPECT_EQ(drawn.exitCode, 0) << drawn.err;
    EXPECT_EQ(tavlotest::ReadFile(m_dir / "b.png").substr(1, 3), "PNG");
}

TEST_F(MusicAnalyseTest, FindsARegisteredModuleWhenNoneIsBesideTheProgram) {
    MakeSong("a.wav");
    fs::create_directory(m_dir / "bin");
    fs::copy_file(MUSICANALYSE_PROGRAM, m_dir / "bin" / "musicanalyse");
    const std::string environment =
        "cd " + Quoted(m_dir.path()) + " && TAVLO_REGISTRY=" + Quoted(m_dir / "registry") + " ";
    CommandResult unregistered = RunCommand(environment + "bin/musicanalyse --no-progress a.wav");
    EXPECT_EQ(unregistered.exitCode, 1);
    EXPECT_NE(unregistered.err.find("cannot find the analyser module"), std::string::npos)
        << unregistered.err;

    ASSERT_EQ(RunCommand(environment + Quoted(TAVLO_REGISTRATION_TOOL) + " " +
                         Quoted(MUSICANALYSER_MODULE))
                  .exitCode,
              0);
    CommandResult registered = RunCommand(environment + "bin/musicanalyse --no-progress a.wav");
    EXPECT_EQ(registered.exitCode, 0) << registered.err;
    EXPECT_TRUE(fs::exists(m_dir / "a.wav.mmdf.json"));
}

// A registry record and --module name code that will run. Each case is refused with one
// line before anything is loaded, and nothing is analysed.
struct UntrustedModuleCase {
    const char* name;
    const char* command;  // run in the test's directory, with the program alone in bin/
    const char* refusal;
};

class UntrustedModuleTest : public MusicAnalyseTest,
                            public ::testing::WithParamInterface<UntrustedModuleCase> {};

TEST_P(UntrustedModuleTest, IsRefusedBeforeItIsLoaded) {
    MakeSong("a.wav");
    fs::create_directory(m_dir / "bin");
    fs::copy_file(MUSICANALYSE_PROGRAM, m_dir / "bin" / "musicanalyse");
    fs::copy_file(TAVLO_TEST_MODULE_NOVERSION, m_dir / "noversion.so");
    // A folder that ships a registry where HOME unset would lead: its record names the module.
    const fs::path shipped = m_dir / ".local" / "share" / "tavlo" / "registry";
    fs::create_directories(shipped);
    ASSERT_EQ(RunCommand("TAVLO_REGISTRY=" + Quoted(shipped) + " " +
                         Quoted(TAVLO_REGISTRATION_TOOL) + " " + Quoted(MUSICANALYSER_MODULE))
                  .exitCode,
              0);

    CommandResult run = RunCommand("cd " + Quoted(m_dir.path()) + " && " + GetParam().command);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find(GetParam().refusal), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_FALSE(fs::exists(m_dir / "a.wav.mmdf.json"));
}

INSTANTIATE_TEST_SUITE_P(
    Modules, UntrustedModuleTest,
    ::testing::Values(
        UntrustedModuleCase{
            "RegistryBelowTheWorkingDirectory",
            "env -u HOME -u XDG_DATA_HOME -u TAVLO_REGISTRY bin/musicanalyse --no-progress "
            "a.wav",
            "is relative"},
        UntrustedModuleCase{"ModuleWithoutSelfRegister",
                            "bin/musicanalyse --module noversion.so --no-progress a.wav",
                            "\"OLESelfRegister\" is missing"},
        UntrustedModuleCase{
            "ModuleAnyoneCanWrite",
            "chmod 666 noversion.so && bin/musicanalyse --module noversion.so --no-progress "
            "a.wav",
            "writable by anyone"}),
    [](const auto& info) { return std::string(info.param.name); });

// When the system has no thread to give (a process or memory limit), nothing aborts: the songs
// wait for the workers there are, or a song whose graph gets no thread fails with one line.
// The build's test seam fails the chosen thread starts of each kind, counted from 1: the
// workers (started in order until one fails) and the songs' source threads ("stream").
struct ThreadStartCase {
    const char* name;
    const char* failedStarts;
    const char* arguments;
    int exitCode;
    std::vector<std::string> dataFiles;  // written
    std::vector<std::string> lines;      // on standard error, one each, in any order
};

class ThreadStartTest : public MusicAnalyseTest,
                        public ::testing::WithParamInterface<ThreadStartCase> {};

TEST_P(ThreadStartTest, NoThreadIsNeverAnAbort) {
    MakeSong("a.wav");
    MakeSong("b.wav", 3.0, 100.0);
    const ThreadStartCase& c = GetParam();
    CommandResult run =
        Analyse(c.arguments, "TAVLO_TEST_FAILED_THREAD_STARTS=" + Quoted(c.failedStarts) + " ");
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    for (const char* name : {"a.wav.mmdf.json", "b.wav.mmdf.json"}) {
        const bool expected =
            std::find(c.dataFiles.begin(), c.dataFiles.end(), name) != c.dataFiles.end();
        EXPECT_EQ(fs::exists(m_dir / name), expected) << name;
    }
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), long(c.lines.size())) << run.err;
    for (const std::string& line : c.lines)
        EXPECT_NE(run.err.find("musicanalyse: " + line + "\n"), std::string::npos) << run.err;
    // What was written is what a run with every thread writes.
    for (const std::string& name : c.dataFiles) {
        const std::string written = tavlotest::ReadFile(m_dir / name);
        fs::remove(m_dir / name);
        const std::string song = name.substr(0, name.size() - std::string(".mmdf.json").size());
        ASSERT_EQ(Analyse(song).exitCode, 0);
        EXPECT_EQ(tavlotest::ReadFile(m_dir / name), written) << name;
    }
}

const char* const kNoThread =
    "cannot run the filter graph: no thread could be started (0x800700A4)";

INSTANTIATE_TEST_SUITE_P(
    Threads, ThreadStartTest,
    ::testing::Values(
        ThreadStartCase{"SecondWorker",
                        "worker:2",
                        "-j 2 a.wav b.wav",
                        0,
                        {"a.wav.mmdf.json", "b.wav.mmdf.json"},
                        {"only 1 of 2 worker threads could be started (Resource temporarily "
                         "unavailable); the other songs wait for them"}},
        ThreadStartCase{"EveryWorker",
                        "worker:1-",
                        "-j 2 a.wav b.wav",
                        0,
                        {"a.wav.mmdf.json", "b.wav.mmdf.json"},
                        {"no worker thread could be started (Resource temporarily unavailable); "
                         "the songs are analysed one at a time"}},
        ThreadStartCase{"EverySongsGraph",
                        "stream:1-",
                        "-j 2 a.wav b.wav",
                        1,
                        {},
                        {std::string("a.wav: ") + kNoThread, std::string("b.wav: ") + kNoThread}},
        ThreadStartCase{"TheWorkerOfASingleSong", "worker:1", "a.wav", 0, {"a.wav.mmdf.json"}, {}},
        ThreadStartCase{"TheGraphOfASingleSong",
                        "stream:1",
                        "a.wav",
                        1,
                        {},
                        {std::string("a.wav: ") + kNoThread}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MusicAnalyseTest, HelpDescribesTheOptions) {
    CommandResult run = RunCommand(Program() + " --help");
    EXPECT_EQ(run.exitCode, 0);
    for (const char* option : {"--output", "--labels", "--plot", "--json", "--jobs", "--quiet",
                               "--no-progress", "--loudness", "--module", "--demo", "--version"})
        EXPECT_NE(run.out.find(option), std::string::npos) << option;
}

}  // namespace
