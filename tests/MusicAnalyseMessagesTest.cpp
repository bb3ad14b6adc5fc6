// The words musicanalyse (and tavloregsvr) use when something is wrong: the reason in words,
// one line per error whatever a name holds, usage errors for values that are not numbers or
// paths, and results that could not be written said to be so.
#include <gtest/gtest.h>

#include <filesystem>

#include "AudioFiles.h"
#include "DemoSong.h"
#include "TestSupport.h"

#if !defined(MUSICANALYSE_PROGRAM) || !defined(MUSICANALYSER_MODULE) || \
    !defined(TAVLO_REGISTRATION_TOOL)
#error "the build names the program, the module and the registration tool"
#endif

namespace {

namespace fs = std::filesystem;
using hosttest::Quoted;

// A directory name of 200 characters: two of them make a path over the analyser's 260.
const std::string kLongDir = "D=$(printf 'd%.0s' $(seq 200)); mkdir -p $D/$D; ";

struct MessageCase {
    const char* name;
    const char* setup;    // shell commands run first, in the test's directory (a.wav is there)
    const char* command;  // $M is the program, $MOD the module, $REG the registration tool
    int exitCode;
    const char* out;      // what standard output holds exactly (nullptr: not looked at)
    const char* err;      // a part of standard error
    bool errIsWhole;      // standard error is exactly `err`
    const char* created;  // a file the run leaves (nullptr: none looked for)
};

class MusicAnalyseMessages : public ::testing::TestWithParam<MessageCase> {
  protected:
    void SetUp() override {
        hosttest::WriteWav16(m_dir / "a.wav", GenerateDemoSong({.durationSeconds = 2.0}), 44100, 2);
    }
    tavlotest::TempDir m_dir;
};

// Control characters other than the line ends, which would break a line or drive a terminal.
bool HoldsControlCharacters(const std::string& text) {
    for (const unsigned char c : text)
        if ((c < 0x20 && c != '\n') || c == 0x7F) return true;
    return false;
}

TEST_P(MusicAnalyseMessages, SayWhatIsWrongInOneLine) {
    const MessageCase& c = GetParam();
    const std::string environment = "M=" + Quoted(MUSICANALYSE_PROGRAM) +
                                    " MOD=" + Quoted(MUSICANALYSER_MODULE) +
                                    " REG=" + Quoted(TAVLO_REGISTRATION_TOOL) + "; ";
    const hosttest::CommandResult run = hosttest::RunCommand("cd " + Quoted(m_dir.path()) + " && " +
                                                             environment + c.setup + c.command);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    if (c.out != nullptr) {
        EXPECT_EQ(run.out, c.out);
    }
    if (c.errIsWhole) {
        EXPECT_EQ(run.err, c.err);
    } else {
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    }
    EXPECT_FALSE(HoldsControlCharacters(run.out)) << run.out;
    EXPECT_FALSE(HoldsControlCharacters(run.err)) << run.err;
    EXPECT_EQ(run.err.find("directory not found"), std::string::npos) << run.err;
    if (c.created != nullptr) {
        EXPECT_TRUE(fs::exists(m_dir / c.created)) << c.created;
    }
}

constexpr const char* kRun = "\"$M\" --module \"$MOD\" --no-progress ";
#define RUN(arguments) (std::string(kRun) + arguments).c_str()

// The command lines are kept as strings for the life of the test program.
const std::string kModuleEmpty = "\"$M\" --module '' a.wav";
const std::string kJobsWord = RUN("-j abc a.wav");
const std::string kJobsLong = RUN("--jobs=4x a.wav");
const std::string kJobsZero = RUN("-j 0 a.wav");
const std::string kPacketWord = RUN("--packet-frames 4k a.wav");
const std::string kMissingWithNewline = RUN("\"$(printf 'miss\\ning.wav')\"");
const std::string kEscapeInName = RUN("\"$(printf 'red\\033[31m.wav')\"");
const std::string kFullOutput = RUN("a.wav >/dev/full");
const std::string kFullOutputJson = RUN("--json a.wav >/dev/full");
const std::string kDevStdout = RUN("-o /dev/stdout a.wav >run.log");
const std::string kFileInMissingDir = RUN("-o nodir/x.json a.wav");
const std::string kDirMissing = RUN("-o nodir/deeper/ a.wav");
const std::string kLabelsInMissingDir = RUN("--labels=marks/x.txt a.wav");
const std::string kPlotInMissingDir = RUN("--plot pictures/a.png a.wav");
// The input is never read: what follows it on standard input is still there for `head`.
const std::string kLongName =
    std::string("{ ") + RUN("-o $D/$D/x.json -") + "; echo \"exit=$?\"; head -c 4; } <a.wav";
const std::string kLongNameOthersGoOn = RUN("$D/$D/s.wav a.wav");
const std::string kLongDirWithSong = kLongDir + "cp a.wav $D/$D/s.wav; ";

INSTANTIATE_TEST_SUITE_P(
    Cases, MusicAnalyseMessages,
    ::testing::Values(
        MessageCase{"ModuleEmpty", "", kModuleEmpty.c_str(), 2, "",
                    "musicanalyse: --module needs a path, not an empty one\n", false, nullptr},
        MessageCase{"JobsNotANumber", "", kJobsWord.c_str(), 2, "",
                    "musicanalyse: -j: not a number: abc\n", false, nullptr},
        MessageCase{"JobsSpelledLong", "", kJobsLong.c_str(), 2, "",
                    "musicanalyse: --jobs: not a number: 4x\n", false, nullptr},
        MessageCase{"JobsOutOfRange", "", kJobsZero.c_str(), 2, "",
                    "musicanalyse: -j: 0 is not in 1..1024\n", false, nullptr},
        MessageCase{"PacketFramesNotANumber", "", kPacketWord.c_str(), 2, "",
                    "musicanalyse: --packet-frames: not a number: 4k\n", false, nullptr},
        MessageCase{"NewlineInAMissingName", "", kMissingWithNewline.c_str(), 1, "",
                    "musicanalyse: miss\\ning.wav: no such file\n", true, nullptr},
        MessageCase{"TerminalEscapeInAName", "cp a.wav \"$(printf 'red\\033[31m.wav')\"; ",
                    kEscapeInName.c_str(), 0, nullptr, "", true, nullptr},
        MessageCase{"FullStandardOutput", "", kFullOutput.c_str(), 1, "",
                    "musicanalyse: cannot write the results to standard output: No space left "
                    "on device\n",
                    true, "a.wav.mmdf.json"},
        MessageCase{"FullStandardOutputJson", "", kFullOutputJson.c_str(), 1, "",
                    "musicanalyse: cannot write the results to standard output: No space left "
                    "on device\n",
                    true, nullptr},
        MessageCase{"VersionWithoutModule", "",
                    "\"$M\" --version --module /nonexistent/libmusicanalyser.so", 1,
                    "musicanalyse " MUSICANALYSE_VERSION "\n",
                    "; the data file format version is unknown\n", false, nullptr},
        MessageCase{"DevStdoutIsADevice", "", kDevStdout.c_str(), 1, "",
                    "musicanalyse: a.wav: cannot write /dev/stdout: ", false, nullptr},
        MessageCase{"RegistrationToolWithoutAModule", "", "\"$REG\" /nonexistent.so", 3, "",
                    "tavloregsvr: cannot read /nonexistent.so: no such file\n", true, nullptr},
        MessageCase{"FileInAMissingDirectory", "", kFileInMissingDir.c_str(), 0, nullptr, "", true,
                    "nodir/x.json"},
        MessageCase{"MissingDirectory", "", kDirMissing.c_str(), 0, nullptr, "", true,
                    "nodir/deeper/a.wav.mmdf.json"},
        MessageCase{"LabelsInAMissingDirectory", "", kLabelsInMissingDir.c_str(), 0, nullptr, "",
                    true, "marks/x.txt"},
        MessageCase{"PictureInAMissingDirectory", "", kPlotInMissingDir.c_str(), 0, nullptr, "",
                    true, "pictures/a.png"},
        MessageCase{"DataFileNameOverTheLimit", kLongDir.c_str(), kLongName.c_str(), 0,
                    "exit=1\nRIFF",
                    "x.json: the name is 408 characters long; the analyser takes at most 260\n",
                    false, nullptr},
        MessageCase{"OverTheLimitTheOthersGoOn", kLongDirWithSong.c_str(),
                    kLongNameOthersGoOn.c_str(), 1, nullptr,
                    "s.wav.mmdf.json: the name is 417 characters long; the analyser takes at "
                    "most 260\n",
                    false, "a.wav.mmdf.json"}),
    [](const auto& info) { return std::string(info.param.name); });

// A name with control characters in it is named with them written out, on stdout too.
TEST(MusicAnalyseSummary, WritesControlCharactersInNamesOut) {
    tavlotest::TempDir dir;
    const std::string name = "two\nlines\x1b[31m.wav";
    hosttest::WriteWav16(dir / name, GenerateDemoSong({.durationSeconds = 2.0}), 44100, 2);
    const hosttest::CommandResult run = hosttest::RunCommand(
        "cd " + Quoted(dir.path()) + " && " + Quoted(MUSICANALYSE_PROGRAM) + " --module " +
        Quoted(MUSICANALYSER_MODULE) + " --no-progress " + Quoted(name));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.rfind("two\\nlines\\x1B[31m.wav: ", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("\n  data file: two\\nlines\\x1B[31m.wav.mmdf.json\n"),
              std::string::npos)
        << run.out;
    EXPECT_TRUE(fs::exists(dir / (name + ".mmdf.json")));
}

}  // namespace
