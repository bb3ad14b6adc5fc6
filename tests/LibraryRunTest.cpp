// musicanalyse over a library, run as a user runs it: file lists, directory searches, the
// kept folder tree, shards, the manifest (also of a run killed half way) and re-runs that
// skip exactly what is up to date.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "AudioFiles.h"
#include "DemoSong.h"
#include "MusicAnalyseRun.h"
#include "Sha256.h"
#include "TestSupport.h"
#include "UpToDateRecord.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using tavlotest::ReadFile;
using tavlotest::RunMusicAnalyse;

// "s3.wav" from "s", 3, ".wav" (built piece by piece: GCC 12 warns falsely about
// "s" + std::to_string(3), -Wrestrict).
std::string Numbered(const std::string& prefix, int number, const std::string& suffix) {
    std::string name = prefix;
    name += std::to_string(number);
    name += suffix;
    return name;
}

// A song of its own for each name (its tempo and noise seed follow from the number).
std::vector<int16_t> Song(int number, double seconds = 1.5) {
    // The same number and length must give the same samples each time, because the manifest test
    // makes a song again to work out its hash. An odd number gives two channels and an even one
    // gives one: song 3 is stereo at 80 + 21 = 101 beats a minute, song 2 mono at 94.
    return GenerateDemoSong(
        {seconds, 80.0 + 7 * number, 22050, 1 + number % 2, 0x11B0000u + uint32_t(number)});
}

// The rate and the channel count given to the WAV writer repeat those inside Song. Change them
// together, or the header no longer fits the samples.
void WriteSong(const fs::path& path, int number, double seconds = 1.5) {
    fs::create_directories(path.parent_path());
    const auto samples = Song(number, seconds);
    hosttest::WriteWav16(path, samples, 22050, 1 + number % 2);
}

std::vector<Json> ManifestLines(const fs::path& path) {
    const std::string text = ReadFile(path);
    std::vector<Json> lines;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        // A last line without its newline fails the test instead of being parsed: a run must
        // append whole lines, even one that is killed. An empty manifest gives an empty result,
        // and a line that isn't JSON makes the parse throw.
        if (end == std::string::npos) {
            ADD_FAILURE() << path << " ends in a part of a line: " << text.substr(at);
            break;
        }
        lines.push_back(Json::parse(text.substr(at, end - at)));
        at = end + 1;
    }
    return lines;
}

// input -> status
std::map<std::string, std::string> Statuses(const fs::path& manifest) {
    std::map<std::string, std::string> statuses;
    for (const auto& line : ManifestLines(manifest)) {
        // A map alone would hide a repeated input by overwriting it, so the repetition is checked
        // first. Each line must hold both "input" and "status", as the lookup is made on a
        // constant object and can't add a missing member.
        EXPECT_EQ(statuses.count(line["input"]), 0u) << line["input"] << " twice";
        statuses[line["input"]] = line["status"];
    }
    return statuses;
}

// The nanoseconds are split for the system call: 1500000000 becomes 1 s and 500000000 ns. Access
// and modification time are both set. The time must not be negative, since the remainder would be
// negative too. A failed assertion returns from here only, and the calling test goes on.
void SetMtime(const fs::path& path, int64_t ns) {
    const timespec times[2] = {{time_t(ns / 1000000000), long(ns % 1000000000)},
                               {time_t(ns / 1000000000), long(ns % 1000000000)}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// A function that returns a value can't use ASSERT, so a failed stat is recorded as a failure and
// the zeroed structure gives 0.
int64_t MtimeNs(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0);
    return int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

class LibraryRun : public ::testing::Test {
  protected:
    // Runs work one level below the temporary folder, which leaves room beside them for log
    // folders. A test that lists this folder then sees just what it and the run put there.
    fs::path Dir() const { return m_dir / "work"; }
    tavlotest::AnalyseRun Run(const std::vector<std::string>& arguments) {
        return RunMusicAnalyse(Dir(), arguments);
    }
    void SetUp() override { fs::create_directories(Dir()); }
    // Written as bytes, so text with NULs or bare newlines arrives unchanged. An existing file is
    // emptied and rewritten in place, not replaced, and the stream is closed at the end of the
    // statement, before a run can read the file.
    void WriteList(const std::string& name, const std::string& text) {
        std::ofstream(Dir() / name, std::ios::binary) << text;
    }

    tavlotest::TempDir m_dir;
};

TEST_F(LibraryRun, FilesFromTakesPathsWithSpacesOnceAndNamesTheMissingOnes) {
    WriteSong(Dir() / "lib" / "two words.wav", 1);
    WriteSong(Dir() / "lib" / "b.wav", 2);
    // Five lines, three inputs: the empty line counts for nothing, and "./lib//b.wav" is the same
    // input as "lib/b.wav". The missing one doesn't stop the other two, but it makes the exit code
    // 1.
    WriteList("list.txt", "lib/two words.wav\n./lib//b.wav\nlib/b.wav\n\nlib/gone.wav\n");
    const auto run = Run({"--files-from", "list.txt", "-o", "out/", "--manifest", "m.jsonl"});
    EXPECT_TRUE(run.exit.exited && run.exit.code == 1) << run.exit.Describe() << run.err;
    EXPECT_NE(run.err.find("lib/gone.wav"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("2 ok, 1 failed, 0 skipped"), std::string::npos) << run.err;
    EXPECT_EQ(Statuses(Dir() / "m.jsonl"),
              (std::map<std::string, std::string>{
                  {"lib/b.wav", "ok"}, {"lib/gone.wav", "failed"}, {"lib/two words.wav", "ok"}}));
    // Without --keep-tree the folder lib is dropped, and the data files lie side by side in out/.
    EXPECT_TRUE(fs::exists(Dir() / "out" / "two words.wav.mmdf.json"));
    EXPECT_TRUE(fs::exists(Dir() / "out" / "b.wav.mmdf.json"));
}

TEST_F(LibraryRun, NulSeparatedListsCarryNamesWithNewlines) {
    WriteSong(Dir() / "line\nbreak.wav", 3);
    WriteSong(Dir() / "plain.wav", 4);
    // The length is given because a string made from the bare literal would end at the first NUL.
    WriteList("list0", std::string("line\nbreak.wav\0plain.wav\0", 26));
    const auto run = Run({"--files-from", "list0", "-0", "--manifest", "m.jsonl"});
    EXPECT_TRUE(run.exit.exited && run.exit.code == 0) << run.exit.Describe() << run.err;
    EXPECT_EQ(Statuses(Dir() / "m.jsonl"),
              (std::map<std::string, std::string>{{"line\nbreak.wav", "ok"}, {"plain.wav", "ok"}}));
    EXPECT_TRUE(fs::exists(Dir() / "line\nbreak.wav.mmdf.json"));
}

TEST_F(LibraryRun, RecursiveSearchReportsInByteOrderAndPassesHiddenEntriesBy) {
    for (const auto& [name, number] :
         std::vector<std::pair<std::string, int>>{{"lib/b/z.WAV", 1},
                                                  {"lib/a.wav", 2},
                                                  {"lib/B/y.wav", 3},
                                                  {"lib/.hidden/h.wav", 4},
                                                  {"lib/b/.h.wav", 5}})
        WriteSong(Dir() / name, number);
    WriteList("lib/readme.txt", "not audio");
    const auto run = Run({"-r", "lib", "-o", "out/", "--keep-tree", "lib"});
    EXPECT_TRUE(run.exit.exited && run.exit.code == 0) << run.exit.Describe() << run.err;
    // B (0x42) comes before a (0x61), and a before b (0x62), so the expected order isn't that of a
    // dictionary. The upper-case extension of z.WAV is taken as well.
    const size_t upper = run.out.find("lib/B/y.wav:");
    const size_t a = run.out.find("lib/a.wav:");
    const size_t lower = run.out.find("lib/b/z.WAV:");
    ASSERT_NE(upper, std::string::npos) << run.out;
    EXPECT_LT(upper, a);
    EXPECT_LT(a, lower);
    // Both hidden songs end in "h.wav", so one search covers the hidden folder and the hidden
    // file.
    EXPECT_EQ(run.out.find("h.wav"), std::string::npos) << run.out;
    // Only the top level of out/ is listed. With lib as the kept root, its folders B and b stand
    // directly below.
    EXPECT_EQ(tavlotest::Listing(Dir() / "out"),
              (std::set<std::string>{"B", "b", "a.wav.mmdf.json"}));
}

// -r takes the common video containers for their sound; one without a sound track is
// skipped with a note and counted apart, while named on the command line it fails.
TEST_F(LibraryRun, RecursiveSearchTakesVideosAndSkipsThoseWithoutSound) {
    WriteSong(Dir() / "lib" / "a.wav", 1);
    const std::string song = (Dir() / "lib" / "a.wav").string();
    // A plain picture of 32 by 32 made by ffmpeg itself, 5 frames a second for 1.5 s, as long as
    // the song it is joined with in clip.MP4.
    const std::string picture = "-f lavfi -i color=size=32x32:rate=5:duration=1.5 ";
    ASSERT_TRUE(hosttest::RunFfmpeg(picture + "-i " + hosttest::Quoted(song) +
                                    " -shortest -c:v mpeg4 -c:a aac " +
                                    hosttest::Quoted((Dir() / "lib" / "clip.MP4").string())));
    ASSERT_TRUE(hosttest::RunFfmpeg(picture + "-c:v mjpeg " +
                                    hosttest::Quoted((Dir() / "lib" / "mute.mkv").string())));
    // The copies keep the Matroska bytes under other extensions. The search picks them by name,
    // and the run still finds out that they hold no sound.
    fs::copy_file(Dir() / "lib" / "mute.mkv", Dir() / "lib" / "mute.webm");
    fs::copy_file(Dir() / "lib" / "mute.mkv", Dir() / "lib" / "mute.mov");

    const auto run = Run({"-r", "lib"});
    EXPECT_TRUE(run.exit.exited && run.exit.code == 0) << run.exit.Describe() << run.err;
    // The whole of the error output is compared, so a note too many fails as well as one too few.
    // The notes follow the sorted order of the inputs, and the count comes last.
    EXPECT_EQ(run.err,
              "musicanalyse: lib/mute.mkv: no sound track (a video found by -r); skipped\n"
              "musicanalyse: lib/mute.mov: no sound track (a video found by -r); skipped\n"
              "musicanalyse: lib/mute.webm: no sound track (a video found by -r); skipped\n"
              "musicanalyse: 3 videos found by -r have no sound track and were skipped\n");
    EXPECT_TRUE(fs::exists(Dir() / "lib" / "clip.MP4.mmdf.json"));
    EXPECT_FALSE(fs::exists(Dir() / "lib" / "mute.mkv.mmdf.json"));

    // With -q the notes disappear from the error output, but --json still gives a skipped video a
    // line of its own, so a reader of the output can account for it.
    const auto json = Run({"-q", "--json", "-r", "lib", "-o", "j/"});
    EXPECT_TRUE(json.exit.exited && json.exit.code == 0) << json.exit.Describe() << json.err;
    EXPECT_EQ(json.err, "");
    EXPECT_NE(json.out.find("{\"input\":\"lib/mute.mov\",\"skipped\":\"no sound track\"}\n"),
              std::string::npos)
        << json.out;

    const auto library = Run({"-r", "lib", "-o", "out/", "--manifest", "m.jsonl"});
    EXPECT_TRUE(library.exit.exited && library.exit.code == 0) << library.err;
    // Videos without sound have a count of their own and don't add to "skipped". The text stops
    // before the time taken, which differs from run to run.
    EXPECT_NE(library.err.find("2 ok, 0 failed, 0 skipped, 3 without sound in "), std::string::npos)
        << library.err;
    EXPECT_EQ(Statuses(Dir() / "m.jsonl"),
              (std::map<std::string, std::string>{{"lib/a.wav", "ok"},
                                                  {"lib/clip.MP4", "ok"},
                                                  {"lib/mute.mkv", "no_sound"},
                                                  {"lib/mute.mov", "no_sound"},
                                                  {"lib/mute.webm", "no_sound"}}));

    // The same file given as an argument is no longer something -r came across. Although -r is
    // set, it fails with the usual message and exit code 1.
    const auto named = Run({"-r", "lib/mute.mkv", "lib/a.wav"});
    EXPECT_TRUE(named.exit.exited && named.exit.code == 1) << named.exit.Describe();
    EXPECT_EQ(named.err, "musicanalyse: lib/mute.mkv: contains no audio stream\n");
}

TEST_F(LibraryRun, KeepTreeSeparatesSongsOfOneNameAndEqualsAPlainRun) {
    WriteSong(Dir() / "lib" / "x" / "song.wav", 1);
    WriteSong(Dir() / "lib" / "y" / "z" / "song.wav", 2);
    // Both songs would be out/song.wav.mmdf.json without the tree.
    const auto run =
        Run({"lib/x/song.wav", "lib/y/z/song.wav", "-o", "out/", "--keep-tree", "lib"});
    ASSERT_TRUE(run.exit.exited && run.exit.code == 0) << run.exit.Describe() << run.err;
    const auto plain = Run({"lib/y/z/song.wav", "-o", "plain.json"});
    ASSERT_TRUE(plain.exit.exited && plain.exit.code == 0) << plain.err;
    // Equal bytes show that the data depends on the song and not on where its file is written or
    // which other songs share the run.
    EXPECT_EQ(ReadFile(Dir() / "out/y/z/song.wav.mmdf.json"), ReadFile(Dir() / "plain.json"));
    EXPECT_TRUE(fs::exists(Dir() / "out/x/song.wav.mmdf.json"));
}

TEST_F(LibraryRun, RefusalsAreUsageErrorsThatWriteNothing) {
    WriteSong(Dir() / "lib" / "in.wav", 1);
    WriteSong(Dir() / "elsewhere.wav", 2);
    // The first rows pair a good input with a bad one: even the good one must not be analysed, so
    // the arguments are judged as a whole before work starts. "lib/../elsewhere.wav" begins with
    // the root's name but leaves it. Shards count from 0, which makes 3/3 one too many. A list and
    // a song can't both come from standard input.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"lib/in.wav", "elsewhere.wav", "-o", "out/", "--keep-tree", "lib"},
         "elsewhere.wav lies outside the --keep-tree root lib"},
        {{"lib/in.wav", "lib/../elsewhere.wav", "-o", "out/", "--keep-tree", "lib"}, "outside"},
        {{"lib/in.wav", "--keep-tree", "lib"}, "give -o DIR/"},
        {{"lib/in.wav", "--shard", "3/3"}, "numbered 0 to 2"},
        {{"lib/in.wav", "--shard", "0/0"}, "at least 1"},
        {{"lib/in.wav", "--shard", "1"}, "K/N"},
        {{"lib/in.wav", "--shard", "a/2"}, "K/N"},
        {{"lib/in.wav", "-0"}, "--files-from"},
        {{"--files-from", "absent.txt", "-o", "out/"}, "absent.txt"},
        {{"--files-from", "-", "-"}, "standard input"},
        {{"--merge-manifests"}, "manifests"},
    };
    for (const auto& [arguments, message] : cases) {
        const auto run = Run(arguments);
        EXPECT_TRUE(run.exit.exited && run.exit.code == 2)
            << arguments.back() << ": " << run.exit.Describe() << run.err;
        EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
        // The rows share one folder, so a file written by one of them would also show up in the
        // checks of those after it.
        EXPECT_FALSE(fs::exists(Dir() / "out")) << run.err;
        EXPECT_FALSE(fs::exists(Dir() / "lib" / "in.wav.mmdf.json")) << run.err;
    }
}

TEST_F(LibraryRun, AnEmptyListOrShardIsNothingToDo) {
    WriteSong(Dir() / "only.wav", 1);
    WriteList("empty.txt", "");
    WriteList("one.txt", "only.wav\n");
    // One input over two shards leaves shard 1 with nothing. That is a success, as an array of
    // jobs may well have more tasks than songs.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--files-from", "empty.txt", "--manifest", "m.jsonl"}, "the input list is empty"},
        {{"--files-from", "one.txt", "--shard", "1/2", "--manifest", "m.jsonl"},
         "shard 1/2 holds none of the 1 inputs"},
    };
    for (const auto& [arguments, note] : cases) {
        // Old content in the manifest proves that a run with nothing to do still starts it afresh.
        WriteList("m.jsonl", "left from before\n");
        const auto run = Run(arguments);
        EXPECT_TRUE(run.exit.exited && run.exit.code == 0) << run.exit.Describe() << run.err;
        EXPECT_NE(run.err.find(note), std::string::npos) << run.err;
        EXPECT_EQ(ReadFile(Dir() / "m.jsonl"), "");  // there, and empty, for the merge
        EXPECT_FALSE(fs::exists(Dir() / "only.wav.mmdf.json"));
    }
}

TEST_F(LibraryRun, ManifestHashesMatchTheDataFilesAndTheSongsPcm) {
    WriteSong(Dir() / "mono.wav", 2);
    WriteSong(Dir() / "stereo.wav", 3);
    const auto run = Run({"mono.wav", "stereo.wav", "--manifest", "m.jsonl", "-o", "out/"});
    ASSERT_TRUE(run.exit.exited && run.exit.code == 0) << run.exit.Describe() << run.err;
    const auto lines = ManifestLines(Dir() / "m.jsonl");
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& line : lines) {
        const std::string input = line["input"];
        // These numbers must match the WriteSong calls above, because the samples are made again
        // from them.
        const int number = input == "mono.wav" ? 2 : 3;
        const auto pcm = Song(number);
        // The hash covers the 16-bit samples alone, with the channels interleaved, and not the WAV
        // header. For the mono song that is 1.5 x 22050 = 33075 samples, or 66150 bytes.
        EXPECT_EQ(line["pcm_sha256"],
                  Sha256Hex(std::string_view(reinterpret_cast<const char*>(pcm.data()),
                                             pcm.size() * sizeof(int16_t))))
            << input;
        EXPECT_EQ(line["output"], "out/" + input + ".mmdf.json");
        // Hashed from the file on disk, so the manifest must describe the bytes that were finally
        // written.
        EXPECT_EQ(line["output_sha256"],
                  Sha256Hex(ReadFile(Dir() / "out" / (input + ".mmdf.json"))));
        EXPECT_EQ(line["size"], fs::file_size(Dir() / input));
        EXPECT_EQ(line["mtime_ns"], MtimeNs(Dir() / input));
        // The value used when --packet-frames isn't given; the re-run test passes 1024 and sees
        // every song analysed again.
        EXPECT_EQ(line["packet_frames"], 4096);
        EXPECT_EQ(line["decibel_loudness"], false);
        EXPECT_EQ(line["status"], "ok");
        // One frame lasts about 0.000045 s at 22050 Hz, so this tolerance doesn't let even a
        // single frame go missing.
        EXPECT_NEAR(double(line["duration"]), 1.5, 1e-6);
        const Json data = Json::parse(ReadFile(Dir() / "out" / (input + ".mmdf.json")));
        EXPECT_FLOAT_EQ(float(line["tempo"]), float(data["tempo"])) << input;
    }
}

// Re-runs after each kind of change: exactly the changed inputs are analysed again.
TEST_F(LibraryRun, ReRunsAnalyseExactlyWhatChanged) {
    const std::vector<std::string> names = {"a.wav", "b.wav", "c.wav", "d.wav"};
    for (size_t i = 0; i < names.size(); ++i) WriteSong(Dir() / "lib" / names[i], int(i));
    // Runs the same command each time, with extra options at the end, and returns the file names
    // whose status is "ok", which are the songs analysed. Every other input must be "skipped"; a
    // failed one is an error in itself.
    auto runAll = [&](std::vector<std::string> extra) {
        std::vector<std::string> arguments = {
            "-r",         "lib",    "-o", "out/", "--keep-tree", "lib", "--skip-up-to-date",
            "--manifest", "m.jsonl"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const auto run = Run(arguments);
        EXPECT_TRUE(run.exit.exited && run.exit.code == 0) << run.exit.Describe() << run.err;
        std::set<std::string> analysed;
        for (const auto& [input, status] : Statuses(Dir() / "m.jsonl")) {
            EXPECT_TRUE(status == "ok" || status == "skipped") << input << ": " << status;
            if (status == "ok") analysed.insert(fs::path(input).filename());
        }
        return analysed;
    };
    const std::set<std::string> all(names.begin(), names.end());
    // The steps build on one another. Each run brings the library up to date again, so the next
    // one sees a single change; the second call here proves that nothing is left over from the
    // first.
    EXPECT_EQ(runAll({}), all);
    EXPECT_EQ(runAll({}), std::set<std::string>{});

    const fs::path a = Dir() / "lib" / "a.wav";
    // A microsecond is enough. The time is compared exactly, and equal bytes don't save the song
    // from being analysed again.
    SetMtime(a, MtimeNs(a) + 1000);  // touched: a new time, the same bytes
    EXPECT_EQ(runAll({}), std::set<std::string>{"a.wav"});

    const fs::path b = Dir() / "lib" / "b.wav";
    const auto bSize = fs::file_size(b);
    // Song 9 has the same size as song 1, which b.wav held: both numbers are odd, so both are
    // stereo, and both last 1.5 s. The size can't give the change away, which leaves the new time.
    WriteSong(b, 9);  // new content of the same length, written now
    ASSERT_EQ(fs::file_size(b), bSize);
    EXPECT_EQ(runAll({}), std::set<std::string>{"b.wav"});

    const fs::path c = Dir() / "lib" / "c.wav";
    const int64_t cTime = MtimeNs(c);
    // The reverse case: the time is put back, and the size alone tells, with 2.0 x 22050 = 44100
    // frames in place of 33075. The time has to be read before the write and set after it.
    WriteSong(c, 2, 2.0);  // longer, with the old time put back
    SetMtime(c, cTime);
    EXPECT_EQ(runAll({}), std::set<std::string>{"c.wav"});

    const fs::path data = Dir() / "out" / "a.wav.mmdf.json";
    // A trailing space leaves the JSON valid, so being readable isn't enough for a data file to
    // count as up to date.
    std::ofstream(data, std::ios::app) << " ";  // the data file is not what was written
    EXPECT_EQ(runAll({}), std::set<std::string>{"a.wav"});

    fs::remove(Dir() / "out" / "d.wav.mmdf.json");
    EXPECT_EQ(runAll({}), std::set<std::string>{"d.wav"});

    // The packet size is part of what a result depends on. The record holds the last run's value
    // only, so going back to the default analyses all the songs once more.
    EXPECT_EQ(runAll({"--packet-frames", "1024"}), all);
    EXPECT_EQ(runAll({"--packet-frames", "1024"}), std::set<std::string>{});
    EXPECT_EQ(runAll({}), all);
}

// The manifest and the record hold the loudness scale actually used (--loudness, or the
// switch file without it), so that a re-run with another scale analyses again.
TEST_F(LibraryRun, TheLoudnessScaleUsedIsRecordedAndAnotherOneAnalysesAgain) {
    WriteSong(Dir() / "lib" / "a.wav", 1, 4.0);  // long enough for the scales to differ
    WriteSong(Dir() / "lib" / "b.wav", 2);
    // Gives the test its own place for the switch file, which is created further down.
    tavlotest::ScopedDriveC drive;
    // "ok decibel", "skipped rank", ... the same for every song.
    auto run = [&](std::vector<std::string> extra) {
        std::vector<std::string> arguments = {
            "-r", "lib", "-o", "out/", "--skip-up-to-date", "--manifest", "m.jsonl"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const auto finished = Run(arguments);
        EXPECT_TRUE(finished.exit.exited && finished.exit.code == 0) << finished.err;
        // A set folds equal outcomes together. If the two songs differed in status or scale, it
        // would hold two entries and the comparison with a single one would fail.
        std::set<std::string> outcomes;
        for (const Json& line : ManifestLines(Dir() / "m.jsonl"))
            outcomes.insert(std::string(line["status"]) +
                            (line["decibel_loudness"] == true ? " decibel" : " rank"));
        return outcomes;
    };
    using Outcomes = std::set<std::string>;
    EXPECT_EQ(run({"--loudness", "decibel"}), Outcomes{"ok decibel"});
    EXPECT_EQ(run({"--loudness", "decibel"}), Outcomes{"skipped decibel"});
    // Without the option and without the switch file the scale is rank. The last record says
    // decibel, so the songs are analysed again, and the next call, which asks for rank by name,
    // finds them up to date.
    EXPECT_EQ(run({}), Outcomes{"ok rank"});
    EXPECT_EQ(run({"--loudness", "rank"}), Outcomes{"skipped rank"});
    drive.CreateDebugDir();
    drive.CreateDebugFile("DecibelLoudnessNormalization.txt");
    EXPECT_EQ(run({"--loudness", "rank"}), Outcomes{"skipped rank"});  // the option wins
    // The switch file is there now, so the same command without an option means decibel. What
    // counts is the scale in use, not how it was chosen: asking for it by name on the next line
    // skips.
    EXPECT_EQ(run({}), Outcomes{"ok decibel"});
    EXPECT_EQ(run({"--loudness", "decibel"}), Outcomes{"skipped decibel"});
    // Read before the next run writes over the file, to compare the loudness under both scales. If
    // they were equal, analysing again would have been for nothing.
    const auto data = Json::parse(ReadFile(Dir() / "out" / "a.wav.mmdf.json"));
    EXPECT_EQ(run({"--loudness", "rank"}), Outcomes{"ok rank"});
    EXPECT_NE(Json::parse(ReadFile(Dir() / "out" / "a.wav.mmdf.json"))["loudness"],
              data["loudness"]);
}

TEST_F(LibraryRun, AnUnchangedLibraryIsNotDecodedAtAll) {
    for (int i = 0; i < 6; ++i) WriteSong(Dir() / "lib" / (Numbered("s", i, ".wav")), i);
    const std::vector<std::string> arguments = {
        "-r", "lib", "--skip-up-to-date", "-o", "out/", "--keep-tree", "lib", "--json"};
    const auto first = Run(arguments);
    ASSERT_TRUE(first.exit.exited && first.exit.code == 0) << first.err;
    // Each song becomes bytes no decoder reads, with its size and time as they were: a run
    // that decoded anything would fail.
    for (int i = 0; i < 6; ++i) {
        const fs::path song = Dir() / "lib" / (Numbered("s", i, ".wav"));
        // Size and time are noted before the overwrite, and the time is set again after it, since
        // writing changes it. To the record the song then looks untouched.
        const int64_t time = MtimeNs(song);
        const auto size = fs::file_size(song);
        std::ofstream(song, std::ios::binary | std::ios::trunc) << std::string(size, '\x5a');
        SetMtime(song, time);
    }
    const auto again = Run(arguments);
    EXPECT_TRUE(again.exit.exited && again.exit.code == 0) << again.exit.Describe() << again.err;
    // All six must be skipped. One song judged by its content would be analysed, and would fail on
    // these bytes.
    EXPECT_NE(again.err.find("0 ok, 0 failed, 6 skipped"), std::string::npos) << again.err;
    // --json still prints each data file, as the first run did.
    EXPECT_EQ(again.out, first.out);
}

// An emptied picture is no picture, and an edited record does not change what is reported:
// a skipped input's tempo is its data file's.
TEST_F(LibraryRun, ASkippedInputIsJudgedAndReportedByItsFilesNotByItsRecord) {
    WriteSong(Dir() / "a.wav", 1);
    WriteSong(Dir() / "b.wav", 2);
    const std::vector<std::string> arguments = {
        "a.wav",      "b.wav",  "-o", "out/", "--plot", "out/", "--skip-up-to-date",
        "--manifest", "m.jsonl"};
    const auto first = Run(arguments);
    ASSERT_TRUE(first.exit.exited && first.exit.code == 0) << first.err;
    const fs::path picture = Dir() / "out" / "a.wav.png";
    ASSERT_GT(fs::file_size(picture), 0u);
    // Opening with trunc leaves the file in place with no bytes, so a check that the picture
    // merely exists would wrongly skip a.wav.
    std::ofstream(picture, std::ios::trunc).close();
    const fs::path record = RecordPathFor(Dir() / "out" / "b.wav.mmdf.json");
    Json edited = Json::parse(ReadFile(record));
    // A value that b.wav's data file doesn't hold. If the manifest line of the skipped song were
    // filled from the record, it would say 999 and the comparison below would fail.
    edited["tempo"] = 999;
    std::ofstream(record, std::ios::binary | std::ios::trunc) << edited.dump() << "\n";

    const auto again = Run(arguments);
    ASSERT_TRUE(again.exit.exited && again.exit.code == 0) << again.err;
    EXPECT_EQ(Statuses(Dir() / "m.jsonl"),
              (std::map<std::string, std::string>{{"a.wav", "ok"}, {"b.wav", "skipped"}}));
    EXPECT_GT(fs::file_size(picture), 0u);
    for (const auto& line : ManifestLines(Dir() / "m.jsonl")) {
        const Json data = Json::parse(ReadFile(Dir() / std::string(line["output"])));
        EXPECT_FLOAT_EQ(float(line["tempo"]), float(data["tempo"])) << line["input"];
    }
}

// A missing page is made again; a skipped song whose page is there stays in the pages' index.
TEST_F(LibraryRun, ASkippedInputKeepsItsPageAndItsPlaceInTheIndex) {
    WriteSong(Dir() / "a.wav", 1);
    WriteSong(Dir() / "b.wav", 2);
    const std::vector<std::string> arguments = {
        "a.wav",      "b.wav",  "-o", "out/", "--view", "pages/", "--skip-up-to-date",
        "--manifest", "m.jsonl"};
    const auto first = Run(arguments);
    ASSERT_TRUE(first.exit.exited && first.exit.code == 0) << first.err;
    // Kept from the first run, to be compared byte for byte after the second. That run makes the
    // page of a.wav only, and an index built from the newly made pages would lose b.wav.
    const std::string index = ReadFile(Dir() / "pages" / "index.html");
    fs::remove(Dir() / "pages" / "a.wav.html");

    const auto again = Run(arguments);
    ASSERT_TRUE(again.exit.exited && again.exit.code == 0) << again.err;
    EXPECT_EQ(Statuses(Dir() / "m.jsonl"),
              (std::map<std::string, std::string>{{"a.wav", "ok"}, {"b.wav", "skipped"}}));
    EXPECT_TRUE(fs::exists(Dir() / "pages" / "a.wav.html"));
    EXPECT_EQ(ReadFile(Dir() / "pages" / "index.html"), index);
}

// Every file below `dir` (by its path below it) and its bytes.
std::map<std::string, std::string> Files(const fs::path& dir) {
    // The folder must exist, or the iterator throws; callers that aren't sure check first. Folders
    // themselves aren't entered in the map, so an empty one makes no difference to a comparison.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), dir).string()] = ReadFile(entry.path());
    return files;
}

// Re-runs over songs some new, some skipped, some whose page is gone: the index lists every
// song of the run, and it and every page are what a run that analyses them all writes.
TEST_F(LibraryRun, TheIndexOfEachReRunListsEverySongAsAFullRunWould) {
    struct Step {
        std::vector<std::string> songs;
        std::vector<std::string> pagesRemoved;  // before the run
        std::map<std::string, std::string> statuses;
    };
    // The steps run in order over the same pages/ and records. In the third, b.wav has lost its
    // page and d.wav is new, so those two are analysed while a.wav and c.wav are skipped. In the
    // last, nothing is analysed and the index must still name all four.
    const std::vector<Step> steps = {
        {{"a.wav", "b.wav"}, {}, {{"a.wav", "ok"}, {"b.wav", "ok"}}},
        {{"a.wav", "b.wav", "c.wav"},
         {},
         {{"a.wav", "skipped"}, {"b.wav", "skipped"}, {"c.wav", "ok"}}},
        {{"a.wav", "b.wav", "c.wav", "d.wav"},
         {"b.wav.html"},
         {{"a.wav", "skipped"}, {"b.wav", "ok"}, {"c.wav", "skipped"}, {"d.wav", "ok"}}},
        {{"a.wav", "b.wav", "c.wav", "d.wav"},
         {},
         {{"a.wav", "skipped"}, {"b.wav", "skipped"}, {"c.wav", "skipped"}, {"d.wav", "skipped"}}},
    };
    int number = 0;
    for (const char* song : {"a.wav", "b.wav", "c.wav", "d.wav"}) WriteSong(Dir() / song, ++number);
    for (const Step& step : steps) {
        for (const auto& page : step.pagesRemoved) fs::remove(Dir() / "pages" / page);
        std::vector<std::string> arguments = step.songs;
        arguments.insert(arguments.end(), {"-o", "out/", "--view", "pages/", "--skip-up-to-date",
                                           "--manifest", "m.jsonl"});
        const auto run = Run(arguments);
        ASSERT_TRUE(run.exit.exited && run.exit.code == 0) << run.err;
        EXPECT_EQ(Statuses(Dir() / "m.jsonl"), step.statuses);

        // (The pages link to their songs alike from full-pages/ and from pages/.)
        for (const char* made : {"full-out", "full-pages"}) fs::remove_all(Dir() / made);
        // The run to compare with has no --skip-up-to-date and writes to folders just removed, so
        // it analyses every song of the step and owes nothing to earlier ones.
        arguments = step.songs;
        arguments.insert(arguments.end(), {"-o", "full-out/", "--view", "full-pages/"});
        const auto full = Run(arguments);
        ASSERT_TRUE(full.exit.exited && full.exit.code == 0) << full.err;
        // Names and bytes of the whole folder are compared, the index included, so a page left too
        // many is found as well as one that differs.
        EXPECT_EQ(Files(Dir() / "pages"), Files(Dir() / "full-pages"))
            << step.songs.size() << " songs";
    }
}

// An input is skipped only when every file the run asks for is there as the run would write
// it: a page or marker file that is gone, emptied, cut short or not the run's, and any option
// that shapes the page, the markers or the picture, make the song analysed again, and then
// its files are those of a run that analyses it afresh.
TEST_F(LibraryRun, AnInputIsSkippedOnlyWhenEveryFileAskedForIsAsThisRunWritesIt) {
    const std::vector<std::string> page = {"--view", "o/"};
    const std::vector<std::string> markers = {"--markers",       "o/", "--marker-format", "csv",
                                              "--marker-format", "mlt"};
    const std::vector<std::string> picture = {"--plot", "o/a.wav.png"};
    // The first list is taken by value and added to, so the shared lists above stay as they are
    // and the calls can be nested.
    const auto with = [](std::vector<std::string> options, const std::vector<std::string>& more) {
        options.insert(options.end(), more.begin(), more.end());
        return options;
    };
    const auto all = with(with(page, markers), picture);
    // Returns a change to be made later, between the two runs of a case. It holds copies of the
    // file name and the function, because the arguments are gone by then. The file is read
    // completely before it is opened for writing, which empties it.
    const auto edit = [](const std::string& file, std::function<std::string(std::string)> how) {
        return [file, how](const fs::path& dir) {
            const std::string bytes = how(ReadFile(dir / file));
            std::ofstream(dir / file, std::ios::binary | std::ios::trunc) << bytes;
        };
    };
    const auto emptied = [](std::string) { return std::string(); };
    const auto cutShort = [](std::string bytes) { return bytes.substr(0, bytes.size() / 2); };
    // The same length with other bytes, so that comparing sizes isn't enough to pass.
    const auto notOurs = [](std::string bytes) { return std::string(bytes.size(), 'x'); };
    const auto removed = [](const std::string& file) {
        return [file](const fs::path& dir) { fs::remove(dir / file); };
    };
    // The record as a run before outputs were recorded wrote it.
    const auto recordWithout = [](const std::string& member) {
        return [member](const fs::path& dir) {
            const fs::path record = RecordPathFor(dir / "out" / "a.wav.mmdf.json");
            Json json = Json::parse(ReadFile(record));
            // Without this check a renamed member would turn the case into one that changes
            // nothing.
            ASSERT_TRUE(json.contains(member)) << json.dump();
            json.erase(member);
            std::ofstream(record, std::ios::binary | std::ios::trunc) << json.dump() << "\n";
        };
    };
    struct Case {
        const char* name;
        std::vector<std::string> first;  // the first run's options
        // Left empty where only the options differ between the runs; it must be tested before the
        // call, as calling an empty function throws.
        std::function<void(const fs::path&)> change;
        std::vector<std::string> second;  // the second's
        const char* status;               // of the second
    };
    // Asking for less than the first run wrote still skips, since the files asked for are there.
    // Asking for more, for another place or for another shape does not. The marker options are
    // tried with the page as well as with the marker files, because both depend on them. Beats in
    // the picture count in both directions: adding and dropping them each make it again.
    const std::vector<Case> cases = {
        {"unchanged", all, {}, all, "skipped"},
        {"fewer_files_asked_for", all, {}, page, "skipped"},
        {"page_asked_for_afresh", {}, {}, page, "ok"},
        {"page_removed", page, removed("o/a.wav.html"), page, "ok"},
        {"page_emptied", page, edit("o/a.wav.html", emptied), page, "ok"},
        {"page_cut_short", page, edit("o/a.wav.html", cutShort), page, "ok"},
        {"page_not_ours", page, edit("o/a.wav.html", notOurs), page, "ok"},
        {"page_audio", page, {}, with(page, {"--view-audio", "none"}), "ok"},
        {"page_marker_kinds", page, {}, with(page, {"--marker-kinds", "cut"}), "ok"},
        {"page_min_strength", page, {}, with(page, {"--min-strength", "0.5"}), "ok"},
        {"page_in_another_place", page, {}, {"--view", "p/a.html"}, "ok"},
        {"record_without_outputs", page, recordWithout("outputs"), page, "ok"},
        {"markers_asked_for_afresh", {}, {}, markers, "ok"},
        {"markers_removed", markers, removed("o/a.wav.mlt"), markers, "ok"},
        {"markers_emptied", markers, edit("o/a.wav.csv", emptied), markers, "ok"},
        {"markers_not_ours", markers, edit("o/a.wav.csv", notOurs), markers, "ok"},
        {"marker_format_added", markers, {}, with(markers, {"--marker-format", "otio"}), "ok"},
        {"marker_kinds", markers, {}, with(markers, {"--marker-kinds", "cut,flash"}), "ok"},
        {"min_strength", markers, {}, with(markers, {"--min-strength", "0.5"}), "ok"},
        {"min_gap", markers, {}, with(markers, {"--min-gap", "0.4"}), "ok"},
        {"every_nth_beat", markers, {}, with(markers, {"--every-nth-beat", "2"}), "ok"},
        {"marker_offset", markers, {}, with(markers, {"--marker-offset=-0.04"}), "ok"},
        {"silence_gate", markers, {}, with(markers, {"--silence-gate", "off"}), "ok"},
        {"fps", markers, {}, with(markers, {"--fps", "29.97"}), "ok"},
        {"markers_in_another_place",
         markers,
         {},
         {"--markers", "m/", "--marker-format", "csv"},
         "ok"},
        {"plot_beats_added", picture, {}, with(picture, {"--plot-beats"}), "ok"},
        {"plot_beats_dropped", with(picture, {"--plot-beats"}), {}, picture, "ok"},
        {"plot_beats_kept",
         with(picture, {"--plot-beats"}),
         {},
         with(picture, {"--plot-beats"}),
         "skipped"},
        {"record_without_plot_beats", picture, recordWithout("plot_beats"), picture, "ok"},
    };
    WriteSong(Dir() / "a.wav", 1, 4.0);
    const std::vector<std::string> base = {"a.wav", "-o", "out/"};
    const std::vector<std::string> skipping = {"--skip-up-to-date", "--manifest", "m.jsonl"};
    // The folders the runs write to, and every file in them by its path.
    const std::vector<std::string> folders = {"out", "o", "p", "m"};
    // Collects what the runs left. The folder's name is put in front, so files with equal names in
    // two folders stay apart, and folders that a case doesn't use are passed over.
    const auto written = [&] {
        std::map<std::string, std::string> files;
        for (const std::string& folder : folders)
            if (fs::exists(Dir() / folder))
                for (auto& [name, bytes] : Files(Dir() / folder))
                    files[folder + "/" + name] = bytes;
        return files;
    };
    const auto clear = [&] {
        for (const std::string& folder : folders) fs::remove_all(Dir() / folder);
    };
    for (const Case& c : cases) {
        // Each case starts without records or outputs. Otherwise the first run could skip the song
        // and leave the files of the case before.
        clear();
        const auto first = Run(with(with(base, skipping), c.first));
        ASSERT_TRUE(first.exit.exited && first.exit.code == 0) << c.name << ": " << first.err;
        if (c.change) c.change(Dir());
        const auto second = Run(with(with(base, skipping), c.second));
        ASSERT_TRUE(second.exit.exited && second.exit.code == 0) << c.name << ": " << second.err;
        EXPECT_EQ(Statuses(Dir() / "m.jsonl"),
                  (std::map<std::string, std::string>{{"a.wav", c.status}}))
            << c.name;
        // Each file a run that analyses afresh writes is there as the second run left it.
        const std::map<std::string, std::string> left = written();
        // The second run's files are already held in memory, so the folders can be emptied for a
        // run that starts from nothing.
        clear();
        const auto fresh = Run(with(base, c.second));
        ASSERT_TRUE(fresh.exit.exited && fresh.exit.code == 0) << c.name << ": " << fresh.err;
        // Compared in one direction: each file of the fresh run must be among those left, with the
        // same bytes. More may be left, such as the marker files of the first run when the second
        // asks for the page alone.
        for (const auto& [path, bytes] : written()) {
            const auto it = left.find(path);
            if (it == left.end())
                ADD_FAILURE() << c.name << ": the second run left no " << path;
            else
                EXPECT_TRUE(it->second == bytes) << c.name << ": " << path << " differs";
        }
    }
}

TEST_F(LibraryRun, AKilledRunLeavesWholeLinesAndTheReRunDoesTheRest) {
    // Short songs around a long one, one at a time: the kill falls while the long one is
    // being analysed, or later; either way the re-run must do exactly what has no record.
    std::vector<std::string> names;
    for (int i = 0; i < 8; ++i) {
        names.push_back(Numbered("s", i, ".wav"));
        // Song 3 lasts 300 s and the others 1.5 s. With one job at a time, s0 to s2 are finished
        // quickly, and then there is ample time to kill the run during s3.
        WriteSong(Dir() / "lib" / names.back(), i, i == 3 ? 300.0 : 1.5);
    }
    const std::vector<std::string> arguments = {
        "-j", "1", "-r", "lib", "-o", "out/", "--skip-up-to-date", "--manifest", "m.jsonl"};
    {
        const fs::path logs = m_dir / "killed.logs";
        fs::create_directories(logs);
        tavlotest::ChildProcess child(tavlotest::MusicAnalyseOptions(Dir(), logs, arguments));
        // Waits (without a time limit of its own: CTest's bounds the test) for the songs
        // before the long one.
        while (!child.Poll()) {
            // Newlines are counted in the raw text, because a look at a file still being written
            // may catch a part of a line, which the stricter reader would report as a failure.
            const std::string text = ReadFile(Dir() / "m.jsonl");
            if (std::count(text.begin(), text.end(), '\n') >= 3) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // SIGKILL can't be caught, so the run gets no chance to tidy up. What is on disk has to be
        // in order at any moment. Wait then makes sure the process is gone before its files are
        // read.
        child.Kill(SIGKILL);
        child.Wait();
    }
    const auto killed = Statuses(Dir() / "m.jsonl");  // fails on a part of a line
    EXPECT_GE(killed.size(), 3u);
    // Found from the record files and not from the manifest. A kill between the two writes may
    // leave a record without its line; the check below allows that, but not a line without a
    // record.
    std::set<std::string> recorded;
    for (const auto& name : names)
        if (fs::exists(RecordPathFor(Dir() / "out" / (name + ".mmdf.json"))))
            recorded.insert("lib/" + name);
    for (const auto& [input, status] : killed) {
        EXPECT_EQ(status, "ok") << input;
        EXPECT_EQ(recorded.count(input), 1u) << input << " is in the manifest without a record";
    }

    const auto rerun = Run(arguments);
    ASSERT_TRUE(rerun.exit.exited && rerun.exit.code == 0) << rerun.exit.Describe() << rerun.err;
    const auto statuses = Statuses(Dir() / "m.jsonl");
    ASSERT_EQ(statuses.size(), names.size());
    // The records decide what the second run skips. The manifest now has a line for each of the
    // eight songs, and those without a record must have been analysed.
    for (const auto& [input, status] : statuses)
        EXPECT_EQ(status, recorded.count(input) ? "skipped" : "ok") << input;
}

TEST_F(LibraryRun, ShardsMergeIntoOneManifestThatNamesFailures) {
    std::string list;
    for (int i = 0; i < 7; ++i) {
        // Every song has the same file name in a folder of its own, so the shards, which share
        // out/, need --keep-tree to stay out of each other's way.
        const std::string name = Numbered("lib/f", i, "/song.wav");
        WriteSong(Dir() / name, i);
        list += name + "\n";
    }
    // The eighth input doesn't exist, and its name sorts after f0 to f6, which puts its entry at
    // the end of the merged manifest.
    list += "lib/f9/missing.wav\n";
    WriteList("list.txt", list);
    std::vector<std::string> manifests = {"--merge-manifests", "-o", "all.jsonl"};
    int failedShards = 0;
    for (int k = 0; k < 3; ++k) {
        const std::string manifest = Numbered("m", k, ".jsonl");
        // Each shard reads the same list and takes its own part of it, and each has a manifest of
        // its own, so the three could also run at the same time.
        const auto run = Run({"--files-from", "list.txt", "--shard", Numbered("", k, "/3"), "-o",
                              "out/", "--keep-tree", "lib", "--manifest", manifest});
        ASSERT_TRUE(run.exit.exited) << run.exit.Describe();
        failedShards += run.exit.code == 1;
        manifests.push_back(manifest);
    }
    // A shard's exit code tells of its own inputs only: the shard that got the missing song ends
    // with 1, the other two with 0.
    EXPECT_EQ(failedShards, 1);
    const auto merge = Run(manifests);
    EXPECT_TRUE(merge.exit.exited && merge.exit.code == 1) << merge.exit.Describe() << merge.err;
    EXPECT_NE(merge.err.find("7 ok, 1 failed, 0 skipped in 3 manifests"), std::string::npos)
        << merge.err;
    EXPECT_NE(merge.err.find("failed: lib/f9/missing.wav: "), std::string::npos) << merge.err;
    const auto lines = ManifestLines(Dir() / "all.jsonl");
    ASSERT_EQ(lines.size(), 8u);
    // Strictly rising inputs mean both that the merge sorted the lines of the three shards and
    // that no input is there twice.
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        EXPECT_LT(std::string(lines[i]["input"]), std::string(lines[i + 1]["input"]));
    EXPECT_EQ(lines.back()["input"], "lib/f9/missing.wav");
    EXPECT_EQ(lines.back()["status"], "failed");
    EXPECT_FALSE(std::string(lines.back()["error"]).empty());
}

// A manifest given twice, or an input that failed and then succeeded: one line per input,
// the last read, and a warning naming it.
TEST_F(LibraryRun, TheMergeCountsEachInputOnceAndNamesTheDuplicated) {
    // The second line holds a number of seconds that is a finite double but close to the largest
    // one, so a sum with it could overflow. It is refused as an entry, and b.wav appears neither
    // in the counts nor in the output.
    WriteList("first.jsonl",
              "{\"input\":\"a.wav\",\"status\":\"failed\",\"error\":\"gone\",\"seconds\":1}\n"
              "{\"input\":\"b.wav\",\"status\":\"ok\",\"seconds\":1e308}\n");
    WriteList("again.jsonl", "{\"input\":\"a.wav\",\"status\":\"ok\",\"seconds\":2}\n");
    const auto merge = Run({"--merge-manifests", "-o", "all.jsonl", "first.jsonl", "again.jsonl"});
    // No input counts as failed in the end, but the line that was refused still makes the exit
    // code 1.
    EXPECT_TRUE(merge.exit.exited && merge.exit.code == 1) << merge.exit.Describe() << merge.err;
    EXPECT_NE(merge.err.find("first.jsonl: line 2 is not a manifest entry"), std::string::npos)
        << merge.err;
    EXPECT_NE(merge.err.find("warning: a.wav has more than one line; the last one read is kept"),
              std::string::npos)
        << merge.err;
    // Only the line that is kept adds its time: 2 s from the second manifest, without the 1 s of
    // the failed line it replaced.
    EXPECT_NE(merge.err.find("1 ok, 0 failed, 0 skipped in 2 manifests; 2.0 s of analysis"),
              std::string::npos)
        << merge.err;
    EXPECT_EQ(ReadFile(Dir() / "all.jsonl"), ReadFile(Dir() / "again.jsonl"));
}

// find -print0 read without -0: refused at the first NUL before anything is analysed, not
// taken as one path whose data file lands over another song.
TEST_F(LibraryRun, ANulSeparatedListReadAsLinesIsRefusedAndWritesNothing) {
    for (int i = 1; i <= 3; ++i) WriteSong(Dir() / "music" / Numbered("0", i, ".wav"), i);
    // Three names of 12 bytes, each with its NUL, make 3 x 13 = 39 bytes. The length must be
    // given, or the string would end after the first name.
    const std::string list("music/01.wav\0music/02.wav\0music/03.wav\0", 39);
    WriteList("list0", list);
    const std::string last = ReadFile(Dir() / "music" / "03.wav");
    // The list is read once as a named file and once from standard input; the empty path in the
    // first pair means that nothing is redirected.
    for (const auto& [from, standardInput] :
         std::vector<std::pair<std::string, fs::path>>{{"list0", {}}, {"-", Dir() / "list0"}}) {
        const auto run = RunMusicAnalyse(
            Dir(), {"--files-from", from, "-o", "music/", "--manifest", "run.jsonl"},
            standardInput);
        EXPECT_TRUE(run.exit.exited && run.exit.code == 2) << run.exit.Describe() << run.err;
        EXPECT_NE(run.err.find("line 1 holds a NUL byte: a NUL-separated list (find -print0) is "
                               "read with -0"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(ReadFile(Dir() / "music" / "03.wav"), last);
        // The data files would go to music/, beside the songs, so an unchanged listing shows that
        // none was written there.
        EXPECT_EQ(tavlotest::Listing(Dir() / "music"),
                  (std::set<std::string>{"01.wav", "02.wav", "03.wav"}));
        EXPECT_FALSE(fs::exists(Dir() / "run.jsonl"));
    }
}

// What --manifest may name: never a file the run reads or writes (by any of its names), and
// never a pipe, which an open would wait on for ever.
TEST_F(LibraryRun, TheManifestIsJudgedLikeEveryOutput) {
    WriteSong(Dir() / "a.wav", 1);
    WriteSong(Dir() / "b.wav", 2);
    WriteList("list.txt", "a.wav\n");
    // A hard link is the same file under a name that shares nothing with "a.wav". It is found only
    // by asking which file a name leads to, not by comparing paths.
    ASSERT_EQ(link((Dir() / "a.wav").c_str(), (Dir() / "hard.jsonl").c_str()), 0);
    // Nobody ever reads from this pipe, so an ordinary open for writing would block for good.
    ASSERT_EQ(mkfifo((Dir() / "fifo.jsonl").c_str(), 0600), 0);
    const std::string a = ReadFile(Dir() / "a.wav");
    struct Case {
        std::vector<std::string> arguments;
        int code;
        std::string message;
    };
    // A manifest that is also an input or another output is a usage error, code 2, found from the
    // arguments. The pipe is no conflict between arguments but a place that can't be written, and
    // gives code 1. The record's name shows where records are kept: as a hidden file beside the
    // data file.
    const std::vector<Case> cases = {
        {{"--manifest", "a.wav", "a.wav"}, 2, "--manifest a.wav is the input a.wav; give"},
        {{"--manifest", "./a.wav", "b.wav", "a.wav"}, 2, "is the input a.wav"},
        {{"--manifest", "hard.jsonl", "a.wav"}, 2, "is the input a.wav"},
        {{"--files-from", "list.txt", "--manifest", "list.txt"}, 2, "is the --files-from list"},
        {{"--manifest", "a.wav.mmdf.json", "a.wav", "b.wav"}, 2, "is the data file of a.wav"},
        {{"--manifest", "out/.b.wav.mmdf.json.source.json", "a.wav", "b.wav", "-o", "out/",
          "--skip-up-to-date"},
         2,
         "is the up-to-date record of b.wav"},
        {{"--manifest", "a.png", "a.wav", "--plot", "a.png"}, 2, "is the picture of a.wav"},
        {{"--manifest", "a.txt", "a.wav", "--labels=a.txt"}, 2, "is the label track of a.wav"},
        {{"--manifest", "a.html", "a.wav", "--view", "a.html"}, 2, "is the page of a.wav"},
        {{"--manifest", "fifo.jsonl", "a.wav"},
         1,
         "cannot write the manifest fifo.jsonl: it is a pipe, not a regular file"},
    };
    for (const auto& c : cases) {
        const fs::path logs = m_dir / "judged.logs";
        fs::create_directories(logs);
        tavlotest::ChildProcess child(tavlotest::MusicAnalyseOptions(Dir(), logs, c.arguments));
        // An empty result means that time ran out. The run is started by hand here, because the
        // helper of the fixture takes no time limit.
        const auto exit = child.WaitAtMost(60);  // a bound on a hang, not a measure of speed
        ASSERT_TRUE(exit) << c.arguments[1] << ": the run waited on its manifest";
        const auto run = tavlotest::CollectRun(*exit, logs);
        EXPECT_TRUE(run.exit.exited && run.exit.code == c.code)
            << c.arguments[1] << ": " << run.exit.Describe() << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(ReadFile(Dir() / "a.wav"), a);
        EXPECT_EQ(ReadFile(Dir() / "list.txt"), "a.wav\n");
        EXPECT_TRUE(fs::is_fifo(Dir() / "fifo.jsonl"));
        // The five files made above and nothing else: a refused run leaves no data file, picture,
        // page or manifest behind. The logs don't show, as they lie outside the work folder.
        EXPECT_EQ(tavlotest::Listing(Dir()), (std::set<std::string>{"a.wav", "b.wav", "list.txt",
                                                                    "hard.jsonl", "fifo.jsonl"}));
    }
}

TEST_F(LibraryRun, ALinkAtTheManifestIsReplacedAndItsTargetLeftAlone) {
    WriteSong(Dir() / "a.wav", 1);
    WriteList("target.txt", "kept\n");
    // The target is given relative to the link, so it is the target.txt next to it.
    fs::create_symlink("target.txt", Dir() / "m.jsonl");
    const auto run = Run({"a.wav", "--manifest", "m.jsonl"});
    EXPECT_TRUE(run.exit.exited && run.exit.code == 0) << run.exit.Describe() << run.err;
    // Writing through the link would have put manifest lines into this file. The name m.jsonl must
    // now be a regular file of its own.
    EXPECT_EQ(ReadFile(Dir() / "target.txt"), "kept\n");
    EXPECT_FALSE(fs::is_symlink(Dir() / "m.jsonl"));
    EXPECT_EQ(Statuses(Dir() / "m.jsonl"), (std::map<std::string, std::string>{{"a.wav", "ok"}}));
}

// The process holding a write lock on the whole of a file, or 0.
pid_t LockHolder(const fs::path& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // The manifest may not be there yet while the other process starts. 0 is no process that a
    // test waits for, so the caller simply asks again.
    if (fd < 0) return 0;
    struct flock lock {};
    // F_GETLK takes no lock. It asks whether this one could be had, and fills the structure with a
    // lock that stands in the way, or sets the type to F_UNLCK if there is none. Start and length
    // are zero, which means the file from its beginning to its end, however long it grows.
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const int asked = fcntl(fd, F_GETLK, &lock);
    close(fd);
    return asked == 0 && lock.l_type != F_UNLCK ? lock.l_pid : 0;
}

// A run holds its manifest locked while it runs, and a run on a manifest that another live
// run holds is refused before anything is analysed, the other run's lines left as they are.
TEST_F(LibraryRun, AManifestInUseByAnotherRunIsRefusedBeforeAnythingIsAnalysed) {
    WriteSong(Dir() / "a.wav", 1);
    // The holder gets this pipe as its input. As nothing is ever written to it, the run can't
    // finish, and it keeps its manifest until it is killed.
    ASSERT_EQ(mkfifo((Dir() / "waits").c_str(), 0600), 0);
    const fs::path logs = m_dir / "holder.logs";
    fs::create_directories(logs);
    tavlotest::ChildProcess holder(
        tavlotest::MusicAnalyseOptions(Dir(), logs, {"waits", "--manifest", "m.jsonl"}));
    // Waits for the lock (a bound on a hang, not a measure of speed).
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Ends when the holder has the lock, when it has exited, or when the time is up; the assertion
    // after the loop tells the first from the other two.
    while (LockHolder(Dir() / "m.jsonl") != holder.pid() && !holder.Poll() &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(LockHolder(Dir() / "m.jsonl"), holder.pid())
        << "the run does not hold its manifest locked: " << ReadFile(logs / "err.txt");
    // Rewrites the same file in place, which the lock doesn't prevent and which doesn't release
    // it. The text stands for lines of the other run, and has to be there unchanged after both
    // attempts below.
    WriteList("m.jsonl", "{\"input\":\"of the other run\"}\n");

    const auto refused = Run({"a.wav", "--manifest", "m.jsonl"});
    EXPECT_TRUE(refused.exit.exited && refused.exit.code == 1)
        << refused.exit.Describe() << refused.err;
    EXPECT_NE(refused.err.find("cannot write the manifest m.jsonl: in use by another run"),
              std::string::npos)
        << refused.err;
    EXPECT_FALSE(fs::exists(Dir() / "a.wav.mmdf.json"));
    // Nor does a merge put its output in the place of that run's manifest.
    WriteList("other.jsonl", "{\"input\":\"b.wav\",\"status\":\"ok\"}\n");
    // The merge is refused although its own input is in order, since putting a new file under this
    // name would cut the live run off from its manifest.
    const auto merge = Run({"--merge-manifests", "-o", "m.jsonl", "other.jsonl"});
    EXPECT_TRUE(merge.exit.exited && merge.exit.code == 1) << merge.exit.Describe() << merge.err;
    EXPECT_NE(merge.err.find("cannot write m.jsonl: in use by another run"), std::string::npos)
        << merge.err;
    EXPECT_EQ(ReadFile(Dir() / "m.jsonl"), "{\"input\":\"of the other run\"}\n");

    holder.Kill(SIGKILL);
    holder.Wait();
    // The system drops a process's locks when it dies, even by SIGKILL, so a killed run doesn't
    // block the next one. The leftover line is replaced, and the manifest names a.wav alone.
    const auto after = Run({"a.wav", "--manifest", "m.jsonl"});
    EXPECT_TRUE(after.exit.exited && after.exit.code == 0) << after.exit.Describe() << after.err;
    EXPECT_EQ(Statuses(Dir() / "m.jsonl"), (std::map<std::string, std::string>{{"a.wav", "ok"}}));
}

// The job script, run as a task of an array runs it: a list on standard input is refused
// (a task's is empty), and paths that start with "-" are paths.
TEST_F(LibraryRun, TheJobScriptRefusesStandardInputAndTakesPathsThatLookLikeOptions) {
    WriteSong(Dir() / "-lib" / "a.wav", 1);
    WriteList("list.txt", "-lib/a.wav\n");
    // Runs the script as the only task of an array, number 0 of 1, with the variables a scheduler
    // would set passed through env. Its arguments are the list, the library's folder and the
    // output folder; the last two begin with a dash, which a careless call would hand on as
    // options.
    const auto task = [&](const std::string& list) {
        const fs::path logs = m_dir / "task.logs";
        fs::create_directories(logs);
        tavlotest::ChildOptions options;
        options.argv = {"/usr/bin/env",
                        "SLURM_ARRAY_TASK_ID=0",
                        "SLURM_ARRAY_TASK_COUNT=1",
                        "SLURM_ARRAY_TASK_MIN=0",
                        "SLURM_ARRAY_TASK_MAX=0",
                        std::string("MUSICANALYSE=") + TAVLO_MUSICANALYSE,
                        "bash",
                        std::string(TAVLO_SOURCE_DIR) + "/contrib/slurm/analyse-library.sbatch",
                        list,
                        "-lib",
                        "-out"};
        options.workingDirectory = Dir();
        options.standardOutput = logs / "out.txt";
        options.standardError = logs / "err.txt";
        return tavlotest::CollectRun(tavlotest::RunChild(options), logs);
    };
    const auto refused = task("-");
    EXPECT_TRUE(refused.exit.exited && refused.exit.code == 2) << refused.exit.Describe();
    EXPECT_NE(refused.err.find("LIST must name a file"), std::string::npos) << refused.err;
    // Refused before the output folder is made.
    EXPECT_FALSE(fs::exists(Dir() / "-out"));

    const auto run = task("list.txt");
    EXPECT_TRUE(run.exit.exited && run.exit.code == 0) << run.exit.Describe() << run.err;
    EXPECT_TRUE(fs::is_regular_file(Dir() / "-out" / "a.wav.mmdf.json")) << run.err;
    // The manifest is named after the task's number, so the tasks of a larger array don't write to
    // the same one.
    EXPECT_EQ(Statuses(Dir() / "-out" / "manifest-0.jsonl"),
              (std::map<std::string, std::string>{{"-lib/a.wav", "ok"}}));
}

// -r over a folder it cannot read: the run fails, names the folder, and the manifest holds a
// failed entry of its own for it, which the merge counts.
TEST_F(LibraryRun, AFolderThatCannotBeReadFailsTheRunWithAnEntryOfItsOwn) {
    WriteSong(Dir() / "lib" / "ok.wav", 1);
    WriteSong(Dir() / "lib" / "locked" / "x.wav", 2);
    // No permissions at all: the folder can be seen in lib but not listed, so the run learns of it
    // without learning what it holds.
    fs::permissions(Dir() / "lib" / "locked", fs::perms::none);
    // Root reads every folder: the run is then made as nobody, in folders open to it.
    std::vector<std::string> argv = tavlotest::MusicAnalyseCommand(
        {"-r", "lib", "-o", "out/", "--json", "--manifest", "m.jsonl"});
    if (geteuid() == 0) {
        // Put in front of the command, setpriv gives up root's identity and groups and then starts
        // the run. The folders opened below let that user reach the library and create its
        // outputs; the locked folder stays closed.
        argv.insert(argv.begin(),
                    {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
        for (const auto& open : {m_dir.path(), Dir(), Dir() / "lib"})
            fs::permissions(open, fs::perms::all);
    }
    const fs::path logs = m_dir / "unreadable.logs";
    fs::create_directories(logs);
    tavlotest::ChildOptions options;
    options.argv = argv;
    options.workingDirectory = Dir();
    options.standardOutput = logs / "out.txt";
    options.standardError = logs / "err.txt";
    const auto run = tavlotest::CollectRun(tavlotest::RunChild(options), logs);
    // Opened again at once, because a user other than root couldn't delete the song in it when the
    // temporary folder is cleared away.
    fs::permissions(Dir() / "lib" / "locked", fs::perms::owner_all);
    EXPECT_TRUE(run.exit.exited && run.exit.code == 1) << run.exit.Describe() << run.err;
    EXPECT_NE(run.err.find("musicanalyse: cannot read the directory lib/locked: Permission denied"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("1 ok, 1 failed, 0 skipped"), std::string::npos) << run.err;
    // --json gives the folder its line too: one per input, failures included.
    std::istringstream lines(run.out);
    // Maps each printed input to its error, or to "ok" when the line has none. The locked folder
    // is itself an input here, while the song inside it is mentioned nowhere.
    std::map<std::string, std::string> printed;
    for (std::string text; std::getline(lines, text);) {
        const Json json = Json::parse(text);
        printed[json["input"]] = json.contains("error") ? std::string(json["error"]) : "ok";
    }
    EXPECT_EQ(printed,
              (std::map<std::string, std::string>{
                  {"lib/locked", "cannot read the directory lib/locked: Permission denied"},
                  {"lib/ok.wav", "ok"}}));
    EXPECT_EQ(Statuses(Dir() / "m.jsonl"),
              (std::map<std::string, std::string>{{"lib/locked", "failed"}, {"lib/ok.wav", "ok"}}));
    // Without -o the merge only reports. The folder's entry counts as one failure like a song's,
    // so the exit code is 1.
    const auto merge = Run({"--merge-manifests", "m.jsonl"});
    EXPECT_TRUE(merge.exit.exited && merge.exit.code == 1) << merge.exit.Describe();
    EXPECT_NE(merge.err.find("1 ok, 1 failed, 0 skipped in 1 manifest"), std::string::npos)
        << merge.err;
    EXPECT_NE(merge.err.find("failed: lib/locked: cannot read the directory"), std::string::npos)
        << merge.err;
}

}  // namespace
