// musicanalyse against hostile file names, links at its outputs and runs that overlap: what
// it writes must be where the names lead, never through a link or over a device, and what a
// run reports and removes must be its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "AudioFiles.h"
#include "DemoSong.h"
#include "MusicAnalyseRun.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using tavlotest::AnalyseRun;
using tavlotest::Listing;
using tavlotest::RunMusicAnalyse;

class HostileOutputTest : public ::testing::Test {
  protected:
    fs::path MakeSong(const std::string& name, double seconds = 2.0, uint32_t seed = 0x7A51u) {
        const DemoSongParams params{seconds, 120.0, 44100, 2, seed};
        hosttest::WriteWav16(m_dir / name, GenerateDemoSong(params), 44100, 2);
        return m_dir / name;
    }
    AnalyseRun Run(const std::vector<std::string>& arguments) {
        return RunMusicAnalyse(m_dir.path(), arguments);
    }
    std::string Read(const std::string& name) { return tavlotest::ReadFile(m_dir / name); }

    tavlotest::TempDir m_dir;
};

// Names that are not UTF-8, or are overlong spellings of ".", "/" and NUL: each input gets a
// data file named after its own bytes, and no other file is touched.
TEST_F(HostileOutputTest, EveryNameKeepsItsOwnBytes) {
    fs::create_directory(m_dir / "music");
    const std::string names[] = {
        "Caf\xe9.wav",
        "Caf\xe8.wav",
        "song.wav\xc0\x80",
        "music/\xc0\xae\xc0\xae\xc0\xafvictim\xc0\x80",
    };
    MakeSong("song.wav");
    std::ofstream(m_dir / "song.wav.mmdf.json") << "keep";
    std::ofstream(m_dir / "victim") << "keep";
    std::vector<std::string> arguments;
    for (const std::string& name : names) {
        fs::copy_file(m_dir / "song.wav", m_dir / name);
        arguments.push_back(name);
    }
    const AnalyseRun run = Run(arguments);
    ASSERT_EQ(run.exit.code, 0) << run.err;
    for (const std::string& name : names) {
        EXPECT_TRUE(fs::is_regular_file(m_dir / (name + ".mmdf.json"))) << name;
        EXPECT_NE(run.out.find("data file: " + name + ".mmdf.json\n"), std::string::npos)
            << run.out;
    }
    EXPECT_EQ(Read("song.wav.mmdf.json"), "keep");
    EXPECT_EQ(Read("victim"), "keep");

    const AnalyseRun json = Run({"--json", names[0]});
    ASSERT_EQ(json.exit.code, 0) << json.err;
    const auto line = nlohmann::json::parse(json.out, nullptr, false);
    ASSERT_FALSE(line.is_discarded()) << json.out;
    EXPECT_GT(line.value("tempo", 0.0), 0.0) << json.out;
}

struct LinkCase {
    const char* name;
    std::vector<std::string> options;  // the output option, naming "link"
    const char* link;
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class LinkedOutputTest : public HostileOutputTest,
                         public ::testing::WithParamInterface<LinkCase> {};

// A link at an output is replaced by the output; the file it pointed to stays as it was.
TEST_P(LinkedOutputTest, ReplacesTheLinkAndNotItsTarget) {
    MakeSong("a.wav");
    std::ofstream(m_dir / "victim") << "another user's file";
    fs::create_symlink("victim", m_dir / GetParam().link);
    std::vector<std::string> arguments = GetParam().options;
    arguments.push_back("a.wav");
    const AnalyseRun run = Run(arguments);
    ASSERT_EQ(run.exit.code, 0) << run.err;
    EXPECT_EQ(Read("victim"), "another user's file");
    EXPECT_FALSE(fs::is_symlink(m_dir / GetParam().link));
    EXPECT_TRUE(fs::is_regular_file(m_dir / GetParam().link));
}

INSTANTIATE_TEST_SUITE_P(Outputs, LinkedOutputTest,
                         ::testing::Values(LinkCase{"DataFile", {"-o", "link.json"}, "link.json"},
                                           LinkCase{
                                               "LabelTrack", {"--labels", "link.txt"}, "link.txt"},
                                           LinkCase{"Picture", {"--plot", "link.png"}, "link.png"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
    const char* name;
    std::vector<std::string> options;
    const char* reason;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedOutputTest : public HostileOutputTest,
                          public ::testing::WithParamInterface<RefusedCase> {};

// An output that is not a regular file (nor missing), or is read-only, is refused with one
// line before any analysis, and nothing is put in its place.
TEST_P(RefusedOutputTest, IsRefusedWithOneLine) {
    MakeSong("a.wav");
    for (const char* fifo : {"fifo", "fifo.txt", "fifo.png"}) mkfifo((m_dir / fifo).c_str(), 0644);
    std::ofstream(m_dir / "ro.png") << "read-only picture";
    fs::permissions(m_dir / "ro.png", fs::perms::owner_read);
    const auto before = Listing(m_dir.path());
    std::vector<std::string> arguments = GetParam().options;
    arguments.push_back("a.wav");
    const AnalyseRun run = Run(arguments);
    EXPECT_EQ(run.exit.code, 1) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find(GetParam().reason), std::string::npos) << run.err;
    EXPECT_EQ(Listing(m_dir.path()), before);
    for (const char* fifo : {"fifo", "fifo.txt", "fifo.png"})
        EXPECT_TRUE(fs::is_fifo(m_dir / fifo));
    EXPECT_EQ(Read("ro.png"), "read-only picture");
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, RefusedOutputTest,
    ::testing::Values(RefusedCase{"CharacterDevice", {"-o", "/dev/null"}, "character device"},
                      RefusedCase{"Pipe", {"-o", "fifo"}, "is a pipe"},
                      RefusedCase{"LabelsOnAPipe", {"--labels", "fifo.txt"}, "is a pipe"},
                      RefusedCase{"PictureOnAPipe", {"--plot", "fifo.png"}, "is a pipe"},
                      RefusedCase{"ReadOnlyPicture", {"--plot", "ro.png"}, "ermission denied"}),
    [](const auto& info) { return std::string(info.param.name); });

// /dev/stdout with standard output appended to a log: the log keeps its lines.
TEST_F(HostileOutputTest, DevStdoutOnALogFileLeavesTheLogAlone) {
    MakeSong("a.wav");
    std::ofstream(m_dir / "run.log") << "earlier lines\n";
    const hosttest::CommandResult run = hosttest::RunCommand(
        "cd " + hosttest::Quoted(m_dir.path()) + " && " + hosttest::Quoted(TAVLO_MUSICANALYSE) +
        " --module " + hosttest::Quoted(TAVLO_FILTER_MODULE) +
        " -q -o /dev/stdout a.wav >> run.log");
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(Read("run.log"), "earlier lines\n");
    EXPECT_TRUE(fs::is_symlink("/dev/stdout"));
}

TEST_F(HostileOutputTest, ReplacedPictureKeepsItsPermissions) {
    MakeSong("a.wav");
    std::ofstream(m_dir / "p.png") << "earlier";
    fs::permissions(m_dir / "p.png", fs::perms::owner_read | fs::perms::owner_write);
    const AnalyseRun run = Run({"--plot", "p.png", "a.wav"});
    ASSERT_EQ(run.exit.code, 0) << run.err;
    EXPECT_NE(Read("p.png"), "earlier");
    EXPECT_EQ(fs::status(m_dir / "p.png").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
}

// Run A is interrupted after run B has written the file both were asked for: B's file stays.
TEST_F(HostileOutputTest, AnInterruptedRunLeavesAnotherRunsOutput) {
    MakeSong("b.wav");
    const fs::path fifo = m_dir / "feed";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    tavlotest::ChildOptions options =
        tavlotest::MusicAnalyseOptions(m_dir.path(), m_dir.path(), {"-o", "out.json", "-"});
    options.standardInput = fifo;
    options.standardOutput = "/dev/null";
    options.standardError = "/dev/null";
    tavlotest::ChildProcess a(options);
    // Three seconds of a song whose header promises more, and then nothing: A waits.
    const int feed = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(feed, 0);
    const std::string song = tavlotest::ReadFile(MakeSong("a.wav", 3.0, 0x1234u));
    ASSERT_EQ(write(feed, song.data(), song.size()), static_cast<ssize_t>(song.size()));
    // A has its private file beside the target once it has taken the song's first second.
    bool started = false;
    for (int i = 0; i < 3000 && !started; ++i) {
        for (const std::string& name : Listing(m_dir.path()))
            started |= name.rfind(".out.json.tmp-", 0) == 0;
        if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(started) << "run A never got to its analysis";
    const AnalyseRun b = Run({"-o", "out.json", "b.wav"});
    ASSERT_EQ(b.exit.code, 0) << b.err;
    const std::string written = Read("out.json");
    // The feed stays open until A has gone: an end of input arriving with the interrupt
    // would let A finish its song instead, which is another case.
    a.Kill(SIGINT);
    a.Wait();
    close(feed);
    EXPECT_EQ(Read("out.json"), written);
    EXPECT_EQ(Listing(m_dir.path()), (std::set<std::string>{"a.wav", "b.wav", "feed", "out.json"}));
}

// Two runs on one target at once: each prints exactly the data it wrote.
TEST_F(HostileOutputTest, EachOfTwoRunsAtOnceReportsItsOwnData) {
    MakeSong("a.wav", 1.5, 0x1111u);
    MakeSong("b.wav", 1.5, 0x2222u);
    const AnalyseRun refA = Run({"--json", "-o", "refA.json", "a.wav"});
    const AnalyseRun refB = Run({"--json", "-o", "refB.json", "b.wav"});
    ASSERT_EQ(refA.exit.code, 0) << refA.err;
    ASSERT_NE(refA.out, refB.out);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        tavlotest::TempDir logsA, logsB;
        tavlotest::ChildProcess a(tavlotest::MusicAnalyseOptions(
            m_dir.path(), logsA.path(), {"--json", "-o", "out.json", "a.wav"}));
        tavlotest::ChildProcess b(tavlotest::MusicAnalyseOptions(
            m_dir.path(), logsB.path(), {"--json", "-o", "out.json", "b.wav"}));
        const AnalyseRun runA = tavlotest::CollectRun(a.Wait(), logsA.path());
        const AnalyseRun runB = tavlotest::CollectRun(b.Wait(), logsB.path());
        ASSERT_EQ(runA.exit.code, 0) << runA.err;
        ASSERT_EQ(runB.exit.code, 0) << runB.err;
        EXPECT_EQ(runA.out, refA.out);
        EXPECT_EQ(runB.out, refB.out);
        // The line is the data file with the input's name in front.
        const auto now = nlohmann::json::parse(Read("out.json"), nullptr, false);
        auto lineB = nlohmann::json::parse(runB.out, nullptr, false);
        auto lineA = nlohmann::json::parse(runA.out, nullptr, false);
        for (auto* line : {&lineA, &lineB}) {
            line->erase("input");
            line->erase("inputBytes");
        }
        EXPECT_TRUE(now == lineA || now == lineB);
    }
}

}  // namespace
