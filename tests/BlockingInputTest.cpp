// musicanalyse with inputs and diagnostic files that could wait forever: a FIFO nobody
// writes, a pipe whose writer stays silent, a log or a dump file that is a FIFO. The other
// songs go on, Ctrl-C and a polite kill end the run at once,
// and a FIFO that does carry a song is analysed as standard input is.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

#include "AudioFiles.h"
#include "DemoSong.h"
#include "MusicAnalyseRun.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using tavlotest::ChildExit;
using tavlotest::ChildProcess;

// Bounds on hangs, not measures of speed: a run that works ends in well under a second.
constexpr double kHangSeconds = 60.0;

class BlockingInputTest : public ::testing::Test {
  protected:
    fs::path MakeSong(const std::string& name, double seconds = 2.0) {
        const DemoSongParams params{seconds, 120.0, 44100, 2, 0x7A51u};
        hosttest::WriteWav16(m_dir / name, GenerateDemoSong(params), 44100, 2);
        return m_dir / name;
    }
    tavlotest::ChildOptions Options(const std::vector<std::string>& arguments) {
        fs::create_directories(m_logs);
        return tavlotest::MusicAnalyseOptions(m_dir.path(), m_logs, arguments);
    }
    std::string Out() const { return tavlotest::ReadFile(m_logs / "out.txt"); }
    std::string Err() const { return tavlotest::ReadFile(m_logs / "err.txt"); }

    // Waits until standard output holds `text` or the run has ended.
    bool WaitForOutput(ChildProcess& child, const std::string& text) {
        const auto end =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(kHangSeconds);
        while (Out().find(text) == std::string::npos) {
            if (child.Poll() || std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    tavlotest::TempDir m_dir;
    fs::path m_logs = m_dir.path().parent_path() / (m_dir.path().filename().string() + ".logs");
};

struct SilentFifoCase {
    const char* name;
    bool silentWriter;  // a writer holds the FIFO open and never writes (as `<(sleep 30)`)
    const char* jobs;
    int signal;
};
void PrintTo(const SilentFifoCase& c, std::ostream* os) { *os << c.name; }

class SilentFifo : public BlockingInputTest,
                   public ::testing::WithParamInterface<SilentFifoCase> {};

// `musicanalyse f b.wav` with a FIFO f that gives nothing: b.wav is analysed and reported
// while f waits (on one worker too: the FIFO starts after the files), and the signal ends
// the waiting run at once, by that signal, leaving nothing of f behind.
TEST_P(SilentFifo, OtherSongsAreReportedAndASignalEndsTheWait) {
    const SilentFifoCase& c = GetParam();
    const fs::path fifo = m_dir / "f";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int writer = -1;
    if (c.silentWriter) {
        writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
        ASSERT_GE(writer, 0);
    }
    MakeSong("b.wav");

    ChildProcess child(Options({"-j", c.jobs, "f", "b.wav"}));
    EXPECT_TRUE(WaitForOutput(child, "b.wav: ")) << Out() << Err();
    EXPECT_TRUE(fs::is_regular_file(m_dir / "b.wav.mmdf.json"));
    EXPECT_FALSE(child.Poll()) << "the run ended before anything came through the FIFO";

    child.Kill(c.signal);
    const std::optional<ChildExit> exit = child.WaitAtMost(kHangSeconds);
    if (writer >= 0) close(writer);
    ASSERT_TRUE(exit) << "the signal did not end a run waiting on a FIFO";
    EXPECT_FALSE(exit->exited);
    EXPECT_EQ(exit->signal, c.signal) << exit->Describe();
    EXPECT_EQ(tavlotest::Listing(m_dir.path()),
              (std::set<std::string>{"b.wav", "b.wav.mmdf.json", "f"}));
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, SilentFifo,
    ::testing::Values(SilentFifoCase{"nobody_opened_it_one_worker", false, "1", SIGINT},
                      SilentFifoCase{"nobody_opened_it_two_workers", false, "2", SIGTERM},
                      SilentFifoCase{"a_silent_writer_one_worker", true, "1", SIGTERM},
                      SilentFifoCase{"a_silent_writer_two_workers", true, "2", SIGINT}),
    [](const auto& info) { return std::string(info.param.name); });

// A FIFO that carries a song gives the same data file as the song's file.
TEST_F(BlockingInputTest, AFifoThatCarriesASongIsAnalysed) {
    const std::string song = tavlotest::ReadFile(MakeSong("song.wav", 3.0));
    const fs::path fifo = m_dir / "f";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    ChildProcess child(Options({"-o", "out/", "f", "song.wav"}));
    // The writer's end opens once the program reads; until then an open without waiting fails.
    int writer = -1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(kHangSeconds);
    while ((writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) < 0 && !child.Poll() &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(writer, 0) << "the program never opened the FIFO: " << Err();
    fcntl(writer, F_SETFL, fcntl(writer, F_GETFL) & ~O_NONBLOCK);
    EXPECT_EQ(write(writer, song.data(), song.size()), ssize_t(song.size()));
    close(writer);

    const std::optional<ChildExit> exit = child.WaitAtMost(kHangSeconds);
    ASSERT_TRUE(exit) << "the run did not end after the FIFO's song";
    EXPECT_TRUE(exit->exited && exit->code == 0) << exit->Describe() << Err();
    const std::string fromFile = tavlotest::ReadFile(m_dir / "out" / "song.wav.mmdf.json");
    EXPECT_FALSE(fromFile.empty());
    EXPECT_EQ(tavlotest::ReadFile(m_dir / "out" / "f.mmdf.json"), fromFile);
    // Reported after the file, in the order the inputs were given otherwise.
    EXPECT_LT(Out().find("song.wav: "), Out().find("f: ")) << Out();
}

// Waits until the child sleeps (in a wait of its own), or has ended; false after the bound.
bool WaitUntilAsleep(ChildProcess& child) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(kHangSeconds);
    const fs::path stat = "/proc/" + std::to_string(child.pid()) + "/stat";
    while (std::chrono::steady_clock::now() < end && !child.Poll()) {
        const std::string text = tavlotest::ReadFile(stat);
        const size_t name = text.rfind(") ");
        if (name != std::string::npos && text.compare(name + 2, 1, "S") == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

struct WaitingListCase {
    const char* name;
    bool onStandardInput;  // --files-from - with the FIFO as standard input
    bool silentWriter;     // a writer holds the FIFO open and never writes
    int signal;
};
void PrintTo(const WaitingListCase& c, std::ostream* os) { *os << c.name; }

class WaitingList : public BlockingInputTest,
                    public ::testing::WithParamInterface<WaitingListCase> {};

// A --files-from list that gives nothing (a FIFO nobody writes, a pipe whose writer stays
// silent): the signal ends the waiting run at once, by that signal, having written nothing.
TEST_P(WaitingList, ASignalEndsTheWait) {
    const WaitingListCase& c = GetParam();
    const fs::path fifo = m_dir / "list";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int writer = -1;
    if (c.silentWriter || c.onStandardInput) {
        writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
        ASSERT_GE(writer, 0);
    }
    tavlotest::ChildOptions options = Options(
        {"--files-from", c.onStandardInput ? "-" : "list", "--manifest", "m.jsonl", "-o", "out/"});
    if (c.onStandardInput) options.standardInput = fifo;
    ChildProcess child(options);
    EXPECT_TRUE(WaitUntilAsleep(child)) << Err();
    EXPECT_FALSE(child.Poll()) << "the run ended before the list ended: " << Err();

    child.Kill(c.signal);
    const std::optional<ChildExit> exit = child.WaitAtMost(kHangSeconds);
    if (writer >= 0) close(writer);
    ASSERT_TRUE(exit) << "the signal did not end a run waiting for its list";
    EXPECT_FALSE(exit->exited);
    EXPECT_EQ(exit->signal, c.signal) << exit->Describe();
    EXPECT_EQ(tavlotest::Listing(m_dir.path()), (std::set<std::string>{"list"}));
}

INSTANTIATE_TEST_SUITE_P(
    Lists, WaitingList,
    ::testing::Values(WaitingListCase{"fifo_nobody_opened", false, false, SIGTERM},
                      WaitingListCase{"fifo_silent_writer", false, true, SIGINT},
                      WaitingListCase{"standard_input_silent_writer_term", true, true, SIGTERM},
                      WaitingListCase{"standard_input_silent_writer_int", true, true, SIGINT}),
    [](const auto& info) { return std::string(info.param.name); });

struct PlantedFifoCase {
    const char* name;
    const char* fifo;  // below drive C
};
void PrintTo(const PlantedFifoCase& c, std::ostream* os) { *os << c.name; }

class PlantedFifo : public BlockingInputTest,
                    public ::testing::WithParamInterface<PlantedFifoCase> {};

// The debug log or a descriptor dump that is a FIFO nobody writes: the run does not wait on
// it, and the song is analysed and saved. (A registry record that is a FIFO is the registry
// suite's case: a run with its module given does not read the registry.)
TEST_P(PlantedFifo, IsNotWaitedOn) {
    const PlantedFifoCase& c = GetParam();
    tavlotest::ScopedDriveC drive;
    const fs::path fifo = drive.root() / c.fifo;
    fs::create_directories(fifo.parent_path());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    MakeSong("a.wav");

    ChildProcess child(Options({"a.wav"}));
    const std::optional<ChildExit> exit = child.WaitAtMost(kHangSeconds);
    ASSERT_TRUE(exit) << "the run waited on " << c.fifo;
    EXPECT_TRUE(exit->exited && exit->code == 0) << exit->Describe() << Err();
    EXPECT_TRUE(fs::is_regular_file(m_dir / "a.wav.mmdf.json"));
    EXPECT_TRUE(fs::is_fifo(fifo));
}

INSTANTIATE_TEST_SUITE_P(
    Files, PlantedFifo,
    ::testing::Values(PlantedFifoCase{"debug_log", "TavloDebug/Log.txt"},
                      PlantedFifoCase{"cut_hints_dump", "TavloDebug/DescriptorWavs/CutHints.wav"},
                      PlantedFifoCase{"loudness_dump", "TavloDebug/DescriptorWavs/Loudness.wav"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
