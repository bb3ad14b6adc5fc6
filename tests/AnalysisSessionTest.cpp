// Whole songs through a session over the real module: the data file must not depend on how
// the caller's blocks fall, a dropped song saves nothing, failures are named, sessions on
// several threads do not disturb each other, and the module is found from an installation.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "AnalysisSession.h"
#include "DemoSong.h"
#include "LongestSong.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

// One module object serves every session in these tests, those on several threads included. A
// static local is built on first use, and the language lets one thread build it while the others
// wait, so no test has to set it up.
const AnalyserModule& Module() {
    static AnalyserModule module(MUSICANALYSER_MODULE);
    return module;
}

// Four seconds unless told otherwise; the check of songSeconds against 4.0 relies on that default.
std::vector<int16_t> Song(int rate, int channels, double seconds = 4.0) {
    return GenerateDemoSong({.durationSeconds = seconds, .rate = rate, .channels = channels});
}

// Fields not set here keep their defaults. Tests that want a label track or the mono mix set
// labelsFile or mixToMono on the returned copy.
SessionSettings Settings(const fs::path& dataFile, int rate, int channels) {
    SessionSettings settings;
    settings.format = {rate, channels};
    settings.dataFile = dataFile;
    return settings;
}

// Pushes `song` in blocks of `blockFrames` frames and finishes.
SessionResult Analyse(const std::vector<int16_t>& song, const SessionSettings& settings,
                      size_t blockFrames) {
    // The constructor can throw SessionError. It is not caught here, so a refused output or format
    // fails the calling test by exception.
    AnalysisSession session(Module(), settings);
    // Counted in samples, so that each Push carries whole frames: 4096 stereo frames are 8192
    // samples. blockFrames must be above zero, or the loop would never advance.
    const size_t block = blockFrames * settings.format.channels;
    for (size_t at = 0; at < song.size(); at += block) {
        // The last block is usually short: 352800 samples in blocks of 8192 make 43 full blocks
        // and one of 544.
        const size_t take = std::min(block, song.size() - at);
        // EXPECT rather than ASSERT, because gtest's ASSERT returns without a value and cannot be
        // used in a function that returns a result.
        EXPECT_TRUE(session.Push(std::span<const int16_t>(song).subspan(at, take)));
    }
    // The session counts frames, not samples: 352800 stereo samples must be reported as 176400.
    EXPECT_EQ(session.FramesPushed(), static_cast<int64_t>(song.size() / settings.format.channels));
    return session.Finish();
}

struct Layout {
    const char* name;
    int rate;
    int channels;
};

class SessionBlocks : public ::testing::TestWithParam<Layout> {};

TEST_P(SessionBlocks, AnyBlockSizeGivesTheSameDataFile) {
    const Layout& layout = GetParam();
    const auto song = Song(layout.rate, layout.channels);
    tavlotest::TempDir dir;
    // The reference run takes the whole song in a single Push. Every other block size is compared
    // with its text.
    const SessionResult whole =
        Analyse(song, Settings(dir / "whole.json", layout.rate, layout.channels),
                song.size() / layout.channels);
    ASSERT_TRUE(whole.ok) << whole.error;
    // The text in the result must equal the bytes on disk; the comparisons below look only at the
    // text in the result.
    EXPECT_EQ(whole.dataFileText, tavlotest::ReadFile(dir / "whole.json"));
    // A tempo above zero shows that the song was really analysed, so the runs below do not merely
    // agree on an empty result.
    EXPECT_GT(whole.data.tempo, 0);
    EXPECT_NEAR(whole.songSeconds, 4.0, 0.001);

    for (size_t blockFrames : {size_t{1}, size_t{1152}, size_t{4096}, size_t{10000}}) {
        const fs::path file = dir / ("blocks-" + std::to_string(blockFrames) + ".json");
        const SessionResult result =
            Analyse(song, Settings(file, layout.rate, layout.channels), blockFrames);
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(result.dataFileText, whole.dataFileText) << blockFrames << "-frame blocks";
        // Mixed to mono by the session instead of the pin: the same data file.
        SessionSettings mixed = Settings(file, layout.rate, layout.channels);
        // This run writes to the same name as the one before it and replaces that file, which does
        // no harm since the comparison uses the text kept in the result. For the one-channel
        // layout the switch must change nothing.
        mixed.mixToMono = true;
        const SessionResult mixedResult = Analyse(song, mixed, blockFrames);
        ASSERT_TRUE(mixedResult.ok) << mixedResult.error;
        EXPECT_EQ(mixedResult.dataFileText, whole.dataFileText)
            << blockFrames << "-frame blocks, mixed to mono";
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, SessionBlocks,
                         ::testing::Values(Layout{"Mono22050", 22050, 1},
                                           Layout{"Stereo44100", 44100, 2},
                                           Layout{"Stereo48000", 48000, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Session, WritesTheLabelTrackToo) {
    tavlotest::TempDir dir;
    SessionSettings settings = Settings(dir / "song.json", 44100, 2);
    settings.labelsFile = dir / "song.txt";
    const SessionResult result = Analyse(Song(44100, 2), settings, 4096);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_FALSE(tavlotest::ReadFile(dir / "song.txt").empty());
}

// A song dropped half-way, by Cancel() or by going away unfinished, leaves no data file.
TEST(Session, ADroppedSongSavesNothing) {
    const auto song = Song(44100, 2);
    // Half the samples must still be whole frames: of 352800 stereo samples, 176400 are taken,
    // which is 88200 frames.
    const auto half = std::span<const int16_t>(song).first(song.size() / 2);
    tavlotest::TempDir dir;
    {
        // The inner scopes end each session before the directory is looked at, so whatever its
        // destructor does has already happened.
        AnalysisSession session(Module(), Settings(dir / "cancelled.json", 44100, 2));
        ASSERT_TRUE(session.Push(half));
        session.Cancel();
        // After Cancel the session takes no more PCM, yet Finish may still be called and reports
        // the cancellation instead of a data file.
        EXPECT_FALSE(session.Push(half));
        const SessionResult result = session.Finish();
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.cancelled);
    }
    {
        // Neither Cancel nor Finish is called, so dropping the song is left to the destructor.
        AnalysisSession session(Module(), Settings(dir / "abandoned.json", 44100, 2));
        ASSERT_TRUE(session.Push(half));
    }
    EXPECT_FALSE(fs::exists(dir / "cancelled.json"));
    EXPECT_FALSE(fs::exists(dir / "abandoned.json"));
}

// Sorted, because a directory iterator promises no order. Hidden names are listed as well, so a
// leftover temporary file would show.
std::vector<std::string> Listing(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Session, AFailedSaveIsReportedAsSuch) {
    tavlotest::TempDir dir;
    const fs::path file = dir / "song.json";
    const auto song = Song(44100, 2);
    // Declared outside the scope so that it outlives the session and the limit.
    SessionResult result;
    {
        AnalysisSession session(Module(), Settings(file, 44100, 2));
        ASSERT_TRUE(session.Push(song));
        // Set only once the session is made and the song pushed, so the failure falls in Finish.
        // Being declared after the session, the limit is lifted before the session is destroyed.
        const tavlotest::ScopedFileSizeLimit limit(256);
        ASSERT_TRUE(limit.active());
        result = session.Finish();
    }
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.cancelled);
    EXPECT_TRUE(result.saveFailed);
    EXPECT_TRUE(FAILED(result.status));
    // Searching backwards from position 0 can match only at the start, so this tests that the
    // message begins with the path that failed.
    EXPECT_EQ(result.error.rfind("cannot save " + file.string() + ": ", 0), 0u) << result.error;
    EXPECT_TRUE(Listing(dir.path()).empty());
}

// What cannot be written is refused when the session is made, before any PCM goes in.
TEST(Session, AnOutputThatCannotBeWrittenIsRefusedAtOnce) {
    tavlotest::TempDir dir;
    mkfifo((dir / "fifo").c_str(), 0644);
    // The first reason is the system's own text for a missing directory; the other two name the
    // kind of file found.
    const struct {
        fs::path file;
        const char* reason;
    } cases[] = {
        {dir / "missing" / "song.json", "No such file or directory"},
        {dir / "fifo", "is a pipe"},
        {"/dev/null", "is a character device"},
    };
    for (const auto& c : cases) {
        try {
            AnalysisSession session(Module(), Settings(c.file, 44100, 2));
            // Records the failure and goes on, so one accepted path does not hide the remaining
            // cases.
            ADD_FAILURE() << c.file << " was taken";
        } catch (const SessionError& error) {
            const std::string what = error.what();
            EXPECT_EQ(what.rfind("cannot write " + c.file.string() + ": ", 0), 0u) << what;
            EXPECT_NE(what.find(c.reason), std::string::npos) << what;
        }
    }
    // The refusals must neither create a file nor replace the pipe.
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"fifo"});
}

// The session publishes the files itself: a link at the name is replaced (its target kept),
// the bytes reported are the bytes in place, and nothing else is left in the directory.
TEST(Session, PublishesExactlyTheFilesItReports) {
    tavlotest::TempDir dir;
    std::ofstream(dir / "victim") << "another user's file";
    // A relative link is resolved from its own directory, so it leads to the victim beside it.
    fs::create_symlink("victim", dir / "song.json");
    SessionSettings settings = Settings(dir / "song.json", 44100, 2);
    settings.labelsFile = dir / "song.txt";
    const SessionResult result = Analyse(Song(44100, 2), settings, 4096);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_FALSE(fs::is_symlink(dir / "song.json"));
    EXPECT_EQ(tavlotest::ReadFile(dir / "victim"), "another user's file");
    EXPECT_EQ(result.dataFileText, tavlotest::ReadFile(dir / "song.json"));
    EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"song.json", "song.txt", "victim"}));
    struct stat info {};
    // lstat does not follow links: were a link still at the name, its own inode would be compared
    // and the check would fail.
    ASSERT_EQ(lstat((dir / "song.json").c_str(), &info), 0);
    // The extra parentheses keep the commas inside the braces from being read as separators of
    // macro arguments.
    EXPECT_TRUE((result.dataFileIdentity == FileIdentity{info.st_dev, info.st_ino, true}));
    ASSERT_EQ(lstat((dir / "song.txt").c_str(), &info), 0);
    EXPECT_TRUE((result.labelsFileIdentity == FileIdentity{info.st_dev, info.st_ino, true}));
}

// The caller may start on the data before the data file is in place: the hook gets what
// Finish then reports, once, while the name still leads to no file.
TEST(Session, HandsTheDataOverBeforeTheFileIsInPlace) {
    tavlotest::TempDir dir;
    AnalysisSession session(Module(), Settings(dir / "song.json", 44100, 2));
    ASSERT_TRUE(session.Push(Song(44100, 2)));
    int calls = 0;
    SessionResult read;
    bool inPlace = true;
    const SessionResult result = session.Finish([&](const SessionResult& early) {
        ++calls;
        read = early;
        inPlace = fs::exists(dir / "song.json");
    });
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(inPlace);
    EXPECT_EQ(read.songSeconds, result.songSeconds);
    EXPECT_EQ(read.data.tempo, result.data.tempo);
    EXPECT_EQ(read.data.cutHints.time, result.data.cutHints.time);
    EXPECT_EQ(read.data.loudness.value, result.data.loudness.value);
}

TEST(Session, PcmThePinDoesNotTakeIsRefusedAtOnce) {
    tavlotest::TempDir dir;
    try {
        AnalysisSession session(Module(), Settings(dir / "song.json", 44100, 3));
        FAIL() << "three channels were taken";
    } catch (const SessionError& error) {
        EXPECT_NE(std::string(error.what()).find("does not take the source's PCM"),
                  std::string::npos)
            << error.what();
    }
}

// A day of song at the lowest rate the pin passes, and a little more: the frames beyond the
// day are dropped (the block that crosses it taken in part), the song analysed is a day long,
// and the caller is told. (Named apart from the "Session" suites, which the thread
// sanitizer runs: a day of PCM is too slow there.)
TEST(LongestSong, FramesBeyondTheLongestSongAreDroppedAndSaid) {
    tavlotest::TempDir dir;
    constexpr int kRate = 1001;
    AnalysisSession session(Module(), Settings(dir / "song.json", kRate, 1));
    const std::vector<int16_t> block(1 << 20, 1000);
    const int64_t longest = LongestSongFrames(kRate);
    int64_t pushed = 0;
    while (pushed < longest + 3 * int64_t(block.size())) {
        EXPECT_EQ(session.Cut(), pushed > longest);
        ASSERT_TRUE(session.Push(block));
        pushed += int64_t(block.size());
    }
    EXPECT_TRUE(session.Cut());
    EXPECT_EQ(session.FramesPushed(), longest);
    const SessionResult result = session.Finish();
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_NEAR(result.songSeconds, kLongestSongHours * 3600.0, 1.0);
    EXPECT_EQ(LongSongWarning(), "longer than 24 hours: only its first 24 hours are analysed");
}

TEST(Session, SessionsOnSeveralThreadsGiveTheResultsOfOneAlone) {
    const auto song = Song(44100, 2);
    tavlotest::TempDir dir;
    const SessionResult alone = Analyse(song, Settings(dir / "alone.json", 44100, 2), 4096);
    ASSERT_TRUE(alone.ok) << alone.error;

    constexpr int kThreads = 4;
    // Sized before any thread starts, so each thread writes its own element and the vector never
    // moves.
    std::vector<SessionResult> results(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            // The block sizes differ too: 1000, 1500, 2000 and 2500 frames. The index is captured
            // by value because the loop goes on changing it.
            results[i] =
                Analyse(song, Settings(dir / ("thread-" + std::to_string(i) + ".json"), 44100, 2),
                        1000 + 500 * i);
        });
    // Joining all threads first makes their writes to the results visible here.
    for (auto& thread : threads) thread.join();
    for (int i = 0; i < kThreads; ++i) {
        ASSERT_TRUE(results[i].ok) << results[i].error;
        EXPECT_EQ(results[i].dataFileText, alone.dataFileText) << "thread " << i;
    }
}

// Sessions at once with different loudness scales each get their own, and the scale chosen
// gives what the switch file gives (which a session with a choice never asks).
TEST(Session, SessionsAtOnceWithDifferentLoudnessScalesEachGetTheirOwn) {
    const auto song = Song(22050, 1, 3.0);
    tavlotest::TempDir dir;
    std::string byTheSwitch[2];  // rank, decibel
    {
        tavlotest::ScopedDriveC drive;
        for (int decibel = 0; decibel < 2; ++decibel) {
            if (decibel) {
                drive.CreateDebugDir();
                drive.CreateDebugFile("DecibelLoudnessNormalization.txt");
            }
            const SessionResult result = Analyse(
                song, Settings(dir / ("switch-" + std::to_string(decibel)), 22050, 1), 4096);
            ASSERT_TRUE(result.ok) << result.error;
            byTheSwitch[decibel] = result.dataFileText;
        }
    }
    ASSERT_NE(byTheSwitch[0], byTheSwitch[1]);

    for (const bool switchOn : {false, true}) {
        SCOPED_TRACE(switchOn ? "switch file present" : "no switch file");
        tavlotest::ScopedDriveC drive;
        if (switchOn) {
            drive.CreateDebugDir();
            drive.CreateDebugFile("DecibelLoudnessNormalization.txt");
        }
        constexpr int kThreads = 4;
        std::vector<SessionResult> results(kThreads);
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([&, i] {
                SessionSettings settings =
                    Settings(dir / ("chosen-" + std::to_string(i)), 22050, 1);
                settings.loudness = i % 2 ? TAVLO_LOUDNESS_DECIBEL : TAVLO_LOUDNESS_RANK;
                results[i] = Analyse(song, settings, 1000 + 700 * i);
            });
        for (auto& thread : threads) thread.join();
        for (int i = 0; i < kThreads; ++i) {
            ASSERT_TRUE(results[i].ok) << results[i].error;
            EXPECT_EQ(results[i].dataFileText, byTheSwitch[i % 2]) << "thread " << i;
        }
    }
}

// An installation puts programs in bin/ and GStreamer plugins in lib/<arch>/gstreamer-1.0/;
// from either the module in lib/<arch>/tavlo/ is found.
TEST(ModuleFinding, AnInstalledModuleIsFoundFromEveryHostsDirectory) {
    tavlotest::TempDir prefix;
    const fs::path moduleDir = prefix / TAVLO_INSTALL_LIBDIR / "tavlo";
    fs::create_directories(moduleDir);
    const fs::path module = moduleDir / fs::path(MUSICANALYSER_MODULE).filename();
    // A link stands in for the installed copy. The path compared below is the link's own, so Find
    // must return the name it found and not the file behind it.
    fs::create_symlink(MUSICANALYSER_MODULE, module);
    for (const fs::path& hostDir :
         {prefix / TAVLO_INSTALL_BINDIR, prefix / TAVLO_INSTALL_LIBDIR / "gstreamer-1.0"}) {
        fs::create_directories(hostDir);
        const FoundModule found = AnalyserModule::Find(hostDir);
        EXPECT_EQ(found.path, module) << hostDir;
        EXPECT_TRUE(found.inHostLayout) << hostDir;
    }
}

}  // namespace
