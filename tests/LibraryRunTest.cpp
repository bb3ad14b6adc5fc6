// musicanalyse over a library, run as a user runs it: file lists, directory searches, the
// kept folder tree, shards, the manifest (also of a run killed half way) and re-runs that
// skip exactly what is up to date.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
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
    return GenerateDemoSong(
        {seconds, 80.0 + 7 * number, 22050, 1 + number % 2, 0x11B0000u + uint32_t(number)});
}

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
        EXPECT_EQ(statuses.count(line["input"]), 0u) << line["input"] << " twice";
        statuses[line["input"]] = line["status"];
    }
    return statuses;
}

void SetMtime(const fs::path& path, int64_t ns) {
    const timespec times[2] = {{time_t(ns / 1000000000), long(ns % 1000000000)},
                               {time_t(ns / 1000000000), long(ns % 1000000000)}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

int64_t MtimeNs(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0);
    return int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

class LibraryRun : public ::testing::Test {
  protected:
    fs::path Dir() const { return m_dir / "work"; }
    tavlotest::AnalyseRun Run(const std::vector<std::string>& arguments) {
        return RunMusicAnalyse(Dir(), arguments);
    }
    void SetUp() override { fs::create_directories(Dir()); }
    void WriteList(const std::string& name, const std::string& text) {
        std::ofstream(Dir() / name, std::ios::binary) << text;
    }

    tavlotest::TempDir m_dir;
};

TEST_F(LibraryRun, FilesFromTakesPathsWithSpacesOnceAndNamesTheMissingOnes) {
    WriteSong(Dir() / "lib" / "two words.wav", 1);
    WriteSong(Dir() / "lib" / "b.wav", 2);
    WriteList("list.txt", "lib/two words.wav\n./lib//b.wav\nlib/b.wav\n\nlib/gone.wav\n");
    const auto run = Run({"--files-from", "list.txt", "-o", "out/", "--manifest", "m.jsonl"});
    EXPECT_TRUE(run.exit.exited && run.exit.code == 1) << run.exit.Describe() << run.err;
    EXPECT_NE(run.err.find("lib/gone.wav"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("2 ok, 1 failed, 0 skipped"), std::string::npos) << run.err;
    EXPECT_EQ(Statuses(Dir() / "m.jsonl"),
              (std::map<std::string, std::string>{
                  {"lib/b.wav", "ok"}, {"lib/gone.wav", "failed"}, {"lib/two words.wav", "ok"}}));
    EXPECT_TRUE(fs::exists(Dir() / "out" / "two words.wav.mmdf.json"));
    EXPECT_TRUE(fs::exists(Dir() / "out" / "b.wav.mmdf.json"));
}

TEST_F(LibraryRun, NulSeparatedListsCarryNamesWithNewlines) {
    WriteSong(Dir() / "line\nbreak.wav", 3);
    WriteSong(Dir() / "plain.wav", 4);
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
    const size_t upper = run.out.find("lib/B/y.wav:");
    const size_t a = run.out.find("lib/a.wav:");
    const size_t lower = run.out.find("lib/b/z.WAV:");
    ASSERT_NE(upper, std::string::npos) << run.out;
    EXPECT_LT(upper, a);
    EXPECT_LT(a, lower);
    EXPECT_EQ(run.out.find("h.wav"), std::string::npos) << run.out;
    EXPECT_EQ(tavlotest::Listing(Dir() / "out"),
              (std::set<std::string>{"B", "b", "a.wav.mmdf.json"}));
}

// -r takes the common video containers for their sound; one without a sound track is
// skipped with a note and counted apart, while named on the command line it fails.
TEST_F(LibraryRun, RecursiveSearchTakesVideosAndSkipsThoseWithoutSound) {
    WriteSong(Dir() / "lib" / "a.wav", 1);
    const std::string song = (Dir() / "lib" / "a.wav").string();
    const std::string picture = "-f lavfi -i color=size=32x32:rate=5:duration=1.5 ";
    ASSERT_TRUE(hosttest::RunFfmpeg(picture + "-i " + hosttest::Quoted(song) +
                                    " -shortest -c:v mpeg4 -c:a aac " +
                                    hosttest::Quoted((Dir() / "lib" / "clip.MP4").string())));
    ASSERT_TRUE(hosttest::RunFfmpeg(picture + "-c:v mjpeg " +
                                    hosttest::Quoted((Dir() / "lib" / "mute.mkv").string())));
    fs::copy_file(Dir() / "lib" / "mute.mkv", Dir() / "lib" / "mute.webm");
    fs::copy_file(Dir() / "lib" / "mute.mkv", Dir() / "lib" / "mute.mov");

    const auto run = Run({"-r", "lib"});
    EXPECT_TRUE(run.exit.exited && run.exit.code == 0) << run.exit.Describe() << run.err;
    EXPECT_EQ(run.err,
              "musicanalyse: lib/mute.mkv: no sound track (a video found by -r); skipped\n"
              "musicanalyse: lib/mute.mov: no sound track (a video found by -r); skipped\n"
              "musicanalyse: lib/mute.webm: no sound track (a video found by -r); skipped\n"
              "musicanalyse: 3 videos found by -r have no sound track and were skipped\n");
    EXPECT_TRUE(fs::exists(Dir() / "lib" / "clip.MP4.mmdf.json"));
    EXPECT_FALSE(fs::exists(Dir() / "lib" / "mute.mkv.mmdf.json"));

    const auto json = Run({"-q", "--json", "-r", "lib", "-o", "j/"});
    EXPECT_TRUE(json.exit.exited && json.exit.code == 0) << json.exit.Describe() << json.err;
    EXPECT_EQ(json.err, "");
    EXPECT_NE(json.out.find("{\"input\":\"lib/mute.mov\",\"skipped\":\"no sound track\"}\n"),
              std::string::npos)
        << json.out;

    const auto library = Run({"-r", "lib", "-o", "out/", "--manifest", "m.jsonl"});
    EXPECT_TRUE(library.exit.exited && library.exit.code == 0) << library.err;
    EXPECT_NE(library.err.find("2 ok, 0 failed, 0 skipped, 3 without sound in "), std::string::npos)
        << library.err;
    EXPECT_EQ(Statuses(Dir() / "m.jsonl"),
              (std::map<std::string, std::string>{{"lib/a.wav", "ok"},
                                                  {"lib/clip.MP4", "ok"},
                                                  {"lib/mute.mkv", "no_sound"},
                                                  {"lib/mute.mov", "no_sound"},
                                                  {"lib/mute.webm", "no_sound"}}));

    const auto named = Run({"-r", "lib/mute.mkv", "lib/a.wav"});
    EXPECT_TRUE(named.exit.exited && named.exit.code == 1) << named.exit.Describe();
    EXPECT_EQ(named.err, "musicanalyse: lib/mute.mkv: contains no audio stream\n");
}

TEST_F(LibraryRun, KeepTreeSeparatesSongsOfOneNameAndEqualsAPlainRun) {
    WriteSong(Dir() / "lib" / "x" / "song.wav", 1);
    WriteSong(Dir() / "lib" / "y" / "z" / "song.wav", 2);
    const auto run =
        Run({"lib/x/song.wav", "lib/y/z/song.wav", "-o", "out/", "--keep-tree", "lib"});
    ASSERT_TRUE(run.exit.exited && run.exit.code == 0) << run.exit.Describe() << run.err;
    const auto plain = Run({"lib/y/z/song.wav", "-o", "plain.json"});
    ASSERT_TRUE(plain.exit.exited && plain.exit.code == 0) << plain.err;
    EXPECT_EQ(ReadFile(Dir() / "out/y/z/song.wav.mmdf.json"), ReadFile(Dir() / "plain.json"));
    EXPECT_TRUE(fs::exists(Dir() / "out/x/song.wav.mmdf.json"));
}

TEST_F(LibraryRun, RefusalsAreUsageErrorsThatWriteNothing) {
    WriteSong(Dir() / "lib" / "in.wav", 1);
    WriteSong(Dir() / "elsewhere.wav", 2);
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
        EXPECT_FALSE(fs::exists(Dir() / "out")) << run.err;
        EXPECT_FALSE(fs::exists(Dir() / "lib" / "in.wav.mmdf.json")) << run.err;
    }
}

TEST_F(LibraryRun, AnEmptyListOrShardIsNothingToDo) {
    WriteSong(Dir() / "only.wav", 1);
    WriteList("empty.txt", "");
    WriteList("one.txt", "only.wav\n");
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--files-from", "empty.txt", "--manifest", "m.jsonl"}, "the input list is empty"},
        {{"--files-from", "one.txt", "--shard", "1/2", "--manifest", "m.jsonl"},
         "shard 1/2 holds none of the 1 inputs"},
    };
    for (const auto& [arguments, note] : cases) {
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
        const int number = input == "mono.wav" ? 2 : 3;
        const auto pcm = Song(number);
        EXPECT_EQ(line["pcm_sha256"],
                  Sha256Hex(std::string_view(reinterpret_cast<const char*>(pcm.data()),
                                             pcm.size() * sizeof(int16_t))))
            << input;
        EXPECT_EQ(line["output"], "out/" + input + ".mmdf.json");
        EXPECT_EQ(line["output_sha256"],
                  Sha256Hex(ReadFile(Dir() / "out" / (input + ".mmdf.json"))));
        EXPECT_EQ(line["size"], fs::file_size(Dir() / input));
        EXPECT_EQ(line["mtime_ns"], MtimeNs(Dir() / input));
        EXPECT_EQ(line["packet_frames"], 4096);
        EXPECT_EQ(line["decibel_loudness"], false);
        EXPECT_EQ(line["status"], "ok");
        EXPECT_NEAR(double(line["duration"]), 1.5, 1e-6);
        const Json data = Json::parse(ReadFile(Dir() / "out" / (input + ".mmdf.json")));
        EXPECT_FLOAT_EQ(float(line["tempo"]), float(data["tempo"])) << input;
    }
}

// Re-runs after each kind of change: exactly the changed inputs are analysed again.
TEST_F(LibraryRun, ReRunsAnalyseExactlyWhatChanged) {
    const std::vector<std::string> names = {"a.wav", "b.wav", "c.wav", "d.wav"};
    for (size_t i = 0; i < names.size(); ++i) WriteSong(Dir() / "lib" / names[i], int(i));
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
    EXPECT_EQ(runAll({}), all);
    EXPECT_EQ(runAll({}), std::set<std::string>{});

    const fs::path a = Dir() / "lib" / "a.wav";
    SetMtime(a, MtimeNs(a) + 1000);  // touched: a new time, the same bytes
    EXPECT_EQ(runAll({}), std::set<std::string>{"a.wav"});

    const fs::path b = Dir() / "lib" / "b.wav";
    const auto bSize = fs::file_size(b);
    WriteSong(b, 9);  // new content of the same length, written now
    ASSERT_EQ(fs::file_size(b), bSize);
    EXPECT_EQ(runAll({}), std::set<std::string>{"b.wav"});

    const fs::path c = Dir() / "lib" / "c.wav";
    const int64_t cTime = MtimeNs(c);
    WriteSong(c, 2, 2.0);  // longer, with the old time put back
    SetMtime(c, cTime);
    EXPECT_EQ(runAll({}), std::set<std::string>{"c.wav"});

    const fs::path data = Dir() / "out" / "a.wav.mmdf.json";
    std::ofstream(data, std::ios::app) << " ";  // the data file is not what was written
    EXPECT_EQ(runAll({}), std::set<std::string>{"a.wav"});

    fs::remove(Dir() / "out" / "d.wav.mmdf.json");
    EXPECT_EQ(runAll({}), std::set<std::string>{"d.wav"});

    EXPECT_EQ(runAll({"--packet-frames", "1024"}), all);
    EXPECT_EQ(runAll({"--packet-frames", "1024"}), std::set<std::string>{});
    EXPECT_EQ(runAll({}), all);
}

// The manifest and the record hold the loudness scale actually used (--loudness, or the
// switch file without it), so that a re-run with another scale analyses again.
TEST_F(LibraryRun, TheLoudnessScaleUsedIsRecordedAndAnotherOneAnalysesAgain) {
    WriteSong(Dir() / "lib" / "a.wav", 1, 4.0);  // long enough for the scales to differ
    WriteSong(Dir() / "lib" / "b.wav", 2);
    tavlotest::ScopedDriveC drive;
    // "ok decibel", "skipped rank", ... the same for every song.
    auto run = [&](std::vector<std::string> extra) {
        std::vector<std::string> arguments = {
            "-r", "lib", "-o", "out/", "--skip-up-to-date", "--manifest", "m.jsonl"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const auto finished = Run(arguments);
        EXPECT_TRUE(finished.exit.exited && finished.exit.code == 0) << finished.err;
        std::set<std::string> outcomes;
        for (const Json& line : ManifestLines(Dir() / "m.jsonl"))
            outcomes.insert(std::string(line["status"]) +
                            (line["decibel_loudness"] == true ? " decibel" : " rank"));
        return outcomes;
    };
    using Outcomes = std::set<std::string>;
    EXPECT_EQ(run({"--loudness", "decibel"}), Outcomes{"ok decibel"});
    EXPECT_EQ(run({"--loudness", "decibel"}), Outcomes{"skipped decibel"});
    EXPECT_EQ(run({}), Outcomes{"ok rank"});
    EXPECT_EQ(run({"--loudness", "rank"}), Outcomes{"skipped rank"});
    drive.CreateDebugDir();
    drive.CreateDebugFile("DecibelLoudnessNormalization.txt");
    EXPECT_EQ(run({"--loudness", "rank"}), Outcomes{"skipped rank"});  // the option wins
    EXPECT_EQ(run({}), Outcomes{"ok decibel"});
    EXPECT_EQ(run({"--loudness", "decibel"}), Outcomes{"skipped decibel"});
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
        const int64_t time = MtimeNs(song);
        const auto size = fs::file_size(song);
        std::ofstream(song, std::ios::binary | std::ios::trunc) << std::string(size, '\x5a');
        SetMtime(song, time);
    }
    const auto again = Run(arguments);
    EXPECT_TRUE(again.exit.exited && again.exit.code == 0) << again.exit.Describe() << again.err;
    EXPECT_NE(again.err.find("0 ok, 0 failed, 6 skipped"), std::string::npos) << again.err;
    // --json still prints each data file, as the first run did.
    EXPECT_EQ(again.out, first.out);
}

TEST_F(LibraryRun, AKilledRunLeavesWholeLinesAndTheReRunDoesTheRest) {
    // Short songs around a long one, one at a time: the kill falls while the long one is
    // being analysed, or later; either way the re-run must do exactly what has no record.
    std::vector<std::string> names;
    for (int i = 0; i < 8; ++i) {
        names.push_back(Numbered("s", i, ".wav"));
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
            const std::string text = ReadFile(Dir() / "m.jsonl");
            if (std::count(text.begin(), text.end(), '\n') >= 3) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        child.Kill(SIGKILL);
        child.Wait();
    }
    const auto killed = Statuses(Dir() / "m.jsonl");  // fails on a part of a line
    EXPECT_GE(killed.size(), 3u);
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
    for (const auto& [input, status] : statuses)
        EXPECT_EQ(status, recorded.count(input) ? "skipped" : "ok") << input;
}

TEST_F(LibraryRun, ShardsMergeIntoOneManifestThatNamesFailures) {
    std::string list;
    for (int i = 0; i < 7; ++i) {
        const std::string name = Numbered("lib/f", i, "/song.wav");
        WriteSong(Dir() / name, i);
        list += name + "\n";
    }
    list += "lib/f9/missing.wav\n";
    WriteList("list.txt", list);
    std::vector<std::string> manifests = {"--merge-manifests", "-o", "all.jsonl"};
    int failedShards = 0;
    for (int k = 0; k < 3; ++k) {
        const std::string manifest = Numbered("m", k, ".jsonl");
        const auto run = Run({"--files-from", "list.txt", "--shard", Numbered("", k, "/3"), "-o",
                              "out/", "--keep-tree", "lib", "--manifest", manifest});
        ASSERT_TRUE(run.exit.exited) << run.exit.Describe();
        failedShards += run.exit.code == 1;
        manifests.push_back(manifest);
    }
    EXPECT_EQ(failedShards, 1);
    const auto merge = Run(manifests);
    EXPECT_TRUE(merge.exit.exited && merge.exit.code == 1) << merge.exit.Describe() << merge.err;
    EXPECT_NE(merge.err.find("7 ok, 1 failed, 0 skipped in 3 manifests"), std::string::npos)
        << merge.err;
    EXPECT_NE(merge.err.find("failed: lib/f9/missing.wav: "), std::string::npos) << merge.err;
    const auto lines = ManifestLines(Dir() / "all.jsonl");
    ASSERT_EQ(lines.size(), 8u);
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        EXPECT_LT(std::string(lines[i]["input"]), std::string(lines[i + 1]["input"]));
    EXPECT_EQ(lines.back()["input"], "lib/f9/missing.wav");
    EXPECT_EQ(lines.back()["status"], "failed");
    EXPECT_FALSE(std::string(lines.back()["error"]).empty());
}

}  // namespace
