// musicanalyse when saving goes wrong: the data file's directory is a plain file, the disk
// fills up (a file size limit, which stops root too, or a tiny tmpfs where one can be
// mounted), or the process is killed at random moments of a run, over and over. The data
// file there before must survive whole, a kill must never leave a fragment, and the next
// successful run must leave no temporary file behind.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "AudioFiles.h"
#include "DemoSong.h"
#include "MusicAnalyseRun.h"
#include "TestSupport.h"
#include "datastore/MusicAnalysisDS.h"
#include "platform/WideString.h"

namespace {

namespace fs = std::filesystem;
using tavlotest::AnalyseRun;
using tavlotest::Listing;
using tavlotest::ReadFile;

void WriteSong(const fs::path& path, uint32_t seed, double bpm) {
    const DemoSongParams params{2.0, bpm, 22050, 2, seed};
    hosttest::WriteWav16(path, GenerateDemoSong(params), params.rate, params.channels);
}

bool IsCompleteDataFile(const fs::path& path, std::string& error) {
    MusicAnalysisData data;
    return MusicAnalysisDS::Load(Utf8ToWide(path.string()), data, error);
}

// Waits until a file whose name starts with `prefix` is created in `dir` (or `timeout`
// passes); true when one was.
class CreationWatch {
  public:
    explicit CreationWatch(const fs::path& dir) : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (m_fd >= 0) inotify_add_watch(m_fd, dir.c_str(), IN_CREATE);
    }
    ~CreationWatch() {
        if (m_fd >= 0) close(m_fd);
    }
    bool WaitFor(const std::string& prefix, std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        alignas(inotify_event) char buffer[4096];
        while (m_fd >= 0 && std::chrono::steady_clock::now() < deadline) {
            pollfd ready{m_fd, POLLIN, 0};
            if (poll(&ready, 1, 5) <= 0) continue;
            const ssize_t length = read(m_fd, buffer, sizeof buffer);
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && std::string(event->name).starts_with(prefix)) return true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return false;
    }

  private:
    int m_fd;
};

class SaveFaultTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(work());
        WriteSong(work() / "a.wav", 0x1111u, 100.0);
        WriteSong(work() / "b.wav", 0x2222u, 140.0);
    }
    fs::path work() const { return m_dir.path() / "work"; }
    AnalyseRun Analyse(const std::vector<std::string>& arguments) {
        return tavlotest::RunMusicAnalyse(work(), arguments);
    }
    // Analyses a.wav into `dataFile` and returns the file's bytes.
    std::string SaveEarlierFile(const std::string& dataFile) {
        const AnalyseRun run = Analyse({"-o", dataFile, "a.wav"});
        EXPECT_TRUE(run.exit.exited && run.exit.code == 0) << run.exit.Describe() << run.err;
        return ReadFile(work() / dataFile);
    }
    static void ExpectReportedFailure(const AnalyseRun& run) {
        ASSERT_TRUE(run.exit.exited) << run.exit.Describe();
        EXPECT_NE(run.exit.code, 0);
        EXPECT_LT(run.exit.code, 126);
        EXPECT_NE(run.err, "");
    }

    tavlotest::TempDir m_dir;
};

TEST_F(SaveFaultTest, DataFileUnderAPlainFileIsRefusedAndNothingIsCreated) {
    std::ofstream(work() / "plain") << "not a directory";
    const std::set<std::string> before = Listing(work());
    const AnalyseRun run = Analyse({"-o", "plain/song.json", "a.wav"});
    ExpectReportedFailure(run);
    EXPECT_EQ(Listing(work()), before);
    EXPECT_EQ(ReadFile(work() / "plain"), "not a directory");
}

TEST_F(SaveFaultTest, EarlierDataFileSurvivesASaveThatRunsOutOfSpace) {
    const std::string earlier = SaveEarlierFile("song.json");
    ASSERT_GT(earlier.size(), 512u);
    const std::set<std::string> before = Listing(work());

    tavlotest::ChildOptions options =
        tavlotest::MusicAnalyseOptions(work(), m_dir.path(), {"-o", "song.json", "b.wav"});
    options.fileSizeLimit = 512;  // a write past 512 bytes fails with EFBIG, as on a full disk
    const AnalyseRun run = tavlotest::CollectRun(tavlotest::RunChild(options), m_dir.path());

    ExpectReportedFailure(run);
    EXPECT_EQ(ReadFile(work() / "song.json"), earlier);
    EXPECT_EQ(Listing(work()), before);
}

// The label track goes through the stream the store opens; a target it cannot write is a
// failed run, and the data file there before is still a whole one.
TEST_F(SaveFaultTest, LabelTrackThatCannotBeWrittenIsReportedAndTheDataFileStaysWhole) {
    std::ofstream(work() / "plain") << "not a directory";
    SaveEarlierFile("song.json");
    const std::set<std::string> before = Listing(work());
    for (const char* labels : {"/dev/full", "plain/labels.txt"}) {
        SCOPED_TRACE(labels);
        const AnalyseRun run =
            Analyse({"-o", "song.json", std::string("--labels=") + labels, "b.wav"});
        ExpectReportedFailure(run);
        std::string error;
        EXPECT_TRUE(IsCompleteDataFile(work() / "song.json", error)) << error;
        EXPECT_EQ(Listing(work()), before);
    }
}

// A file system that is really full, where the test may mount one.
class FullFileSystemTest : public SaveFaultTest {
  protected:
    void SetUp() override {
        SaveFaultTest::SetUp();
        fs::create_directories(m_mountPoint);
        if (mount("tmpfs", m_mountPoint.c_str(), "tmpfs", 0, "size=1m") != 0) {
            GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
        }
        m_mounted = true;
    }
    void TearDown() override {
        if (m_mounted) umount2(m_mountPoint.c_str(), MNT_DETACH);
    }
    // Fills the file system up to the last byte.
    void FillUp() {
        std::ofstream filler(m_mountPoint / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), block.size())) {
        }
        filler.close();
        std::ofstream last(m_mountPoint / "filler-tail", std::ios::binary);
        while (last.put('x') && last.flush()) {
        }
    }

    fs::path m_mountPoint = m_dir.path() / "full";
    bool m_mounted = false;
};

TEST_F(FullFileSystemTest, EarlierDataFileSurvives) {
    const std::string target = (m_mountPoint / "song.json").string();
    const AnalyseRun first = Analyse({"-o", target, "a.wav"});
    ASSERT_TRUE(first.exit.exited && first.exit.code == 0) << first.err;
    const std::string earlier = ReadFile(target);
    FillUp();
    const std::set<std::string> before = Listing(m_mountPoint);

    const AnalyseRun run = Analyse({"-o", target, "b.wav"});
    ExpectReportedFailure(run);
    EXPECT_EQ(ReadFile(target), earlier);
    EXPECT_EQ(Listing(m_mountPoint), before);
}

// Kills a run on a short song again and again, switching between two songs so that the
// data file is always being replaced by a different one. A third of the kills come at a
// random moment of the run, the others as soon as the temporary data file appears, or a
// moment later: within the save.
TEST_F(SaveFaultTest, KillingARunNeverLeavesAFragment) {
    constexpr int kRounds = 30;
    std::string complete[2];
    std::chrono::steady_clock::duration runTime{};
    for (int song = 1; song >= 0; --song) {  // ends with a.wav's file in place
        const auto start = std::chrono::steady_clock::now();
        const AnalyseRun run = Analyse({"-o", "song.json", song ? "b.wav" : "a.wav"});
        runTime = std::max(runTime, std::chrono::steady_clock::now() - start);
        ASSERT_TRUE(run.exit.exited && run.exit.code == 0) << run.err;
        complete[song] = ReadFile(work() / "song.json");
    }
    ASSERT_NE(complete[0], complete[1]);
    const std::set<std::string> settled = Listing(work());

    std::mt19937 random(20261222);
    std::uniform_real_distribution<double> shareOfRun(0.0, 1.1);
    std::uniform_int_distribution<int> microsecondsIntoSave(0, 1500);
    int killedRuns = 0;
    int killsDuringTheSave = 0;
    std::size_t entriesBefore = settled.size();
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        CreationWatch watch(work());
        tavlotest::ChildProcess child(tavlotest::MusicAnalyseOptions(
            work(), m_dir.path(), {"-o", "song.json", round % 2 ? "a.wav" : "b.wav"}));
        if (round % 3 == 0) {
            std::this_thread::sleep_for(std::chrono::duration_cast<std::chrono::microseconds>(
                runTime * shareOfRun(random)));
        } else if (watch.WaitFor(".song.json", std::chrono::seconds(30)) && round % 3 == 2) {
            std::this_thread::sleep_for(std::chrono::microseconds(microsecondsIntoSave(random)));
        }
        child.Kill(SIGKILL);
        const tavlotest::ChildExit exit = child.Wait();
        if (!exit.exited) ++killedRuns;

        const std::string now = ReadFile(work() / "song.json");
        ASSERT_TRUE(now == complete[0] || now == complete[1])
            << "a fragment of " << now.size() << " bytes after " << exit.Describe();
        std::string error;
        EXPECT_TRUE(IsCompleteDataFile(work() / "song.json", error)) << error;
        const std::size_t entries = Listing(work()).size();
        if (entries > entriesBefore) ++killsDuringTheSave;  // its temporary file is left
        entriesBefore = entries;
    }
    RecordProperty("KilledRuns", killedRuns);
    RecordProperty("KillsDuringTheSave", killsDuringTheSave);
    std::printf("%d of %d runs killed, %d of them while the data file was being written\n",
                killedRuns, kRounds, killsDuringTheSave);

    const AnalyseRun last = Analyse({"-o", "song.json", "a.wav"});
    ASSERT_TRUE(last.exit.exited && last.exit.code == 0) << last.err;
    EXPECT_EQ(ReadFile(work() / "song.json"), complete[0]);
    EXPECT_EQ(Listing(work()), settled) << "temporary files of killed runs are left";
}

}  // namespace
