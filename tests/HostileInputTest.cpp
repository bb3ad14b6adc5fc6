// musicanalyse on files that lie about their sizes, channels and rates, end inside a
// header, hold NaN samples or full-scale square waves (scripts/make-hostile-inputs). Each
// file, given by name and on standard input, has its expected outcome in a table: analysed
// into a valid data file (with no message, or a warning holding the given words), or
// refused with a message holding the given words and a failure exit code; never a crash,
// and nothing but the data file left behind. A new file needs its row.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "MusicAnalyseRun.h"
#include "SanitizedBuild.h"
#include "TestSupport.h"
#include "datastore/MusicAnalysisDS.h"
#include "platform/WideString.h"

namespace {

namespace fs = std::filesystem;
using tavlotest::AnalyseRun;
using tavlotest::ChildProcess;
using tavlotest::Listing;

// A song of a second or two takes some tens of megabytes; a header must not make it more.
constexpr long kResidentLimitKilobytes = 400 * 1024;

// What a run must come to: analysed (a message only when `words` is not empty: a warning
// that holds them) or refused with a message that holds `words`.
struct Outcome {
    bool analysed;
    // Looked for as a substring of standard error, so a row needs only the telling part of the
    // message. Empty means that standard error must be empty too.
    const char* words;
};
constexpr Outcome Analysed(const char* warning = "") { return {true, warning}; }
// The words must not be empty: ExpectOutcome would then ask for an empty message and, for the
// failed run, also for a message that is not empty.
constexpr Outcome Refused(const char* words) { return {false, words}; }

struct Expected {
    const char* input;
    Outcome byName;
    Outcome onStandardInput;
};

// Every file scripts/make-hostile-inputs writes. A header that FFmpeg cannot read on a pipe
// (a data chunk before the format chunk, a FLAC stream of zeros) is refused there though the
// file by name is read.
const Expected kExpected[] = {
    {"bits-0.wav", Refused("no decoder"), Refused("no decoder")},
    {"bits-1.wav", Analysed(), Analysed()},
    {"bits-12.wav", Analysed(), Analysed()},
    {"bits-64.wav", Analysed("shorter than a second"), Analysed("shorter than a second")},
    {"bits-65535.wav", Refused("no decoder"), Refused("no decoder")},
    {"bits-7.wav", Analysed(), Analysed()},
    {"block-align-huge.wav", Analysed(), Analysed()},
    {"block-align-zero.wav", Analysed(), Analysed()},
    {"byte-rate-zero.wav", Analysed(), Analysed()},
    {"channels-0.wav", Refused("no audio stream"), Refused("no audio stream")},
    {"channels-3.wav", Analysed("shorter than a second"), Analysed("shorter than a second")},
    {"channels-32767.wav", Refused("cannot open its audio decoder"),
     Refused("cannot open its audio decoder")},
    {"channels-65535.wav", Refused("cannot open its audio decoder"),
     Refused("cannot open its audio decoder")},
    {"channels-8.wav", Analysed("shorter than a second"), Analysed("shorter than a second")},
    {"cut-in-half.flac", Analysed("shorter than a second"), Analysed("shorter than a second")},
    {"cut-in-half.mp3", Analysed("shorter than a second"), Analysed("shorter than a second")},
    {"damaged-body.flac", Refused("no audio could be decoded"),
     Refused("no audio could be decoded")},
    {"damaged-body.mp3", Analysed(), Analysed()},
    {"data-before-fmt.wav", Analysed(), Refused("not an audio or video file")},
    {"data-size-4gib.wav", Analysed(), Analysed()},
    {"data-size-just-under-4gib.wav", Analysed("truncated"), Analysed()},
    {"data-size-odd.wav", Analysed("damaged audio packet"), Analysed("damaged audio packet")},
    {"data-size-zero.wav", Analysed(), Analysed()},
    {"ends-at-byte-0.wav", Refused("empty file"), Refused("nothing came")},
    {"ends-at-byte-1.wav", Refused("not an audio or video file"),
     Refused("not an audio or video file")},
    {"ends-at-byte-11.wav", Refused("not an audio or video file"),
     Refused("not an audio or video file")},
    {"ends-at-byte-12.wav", Refused("not an audio or video file"),
     Refused("not an audio or video file")},
    {"ends-at-byte-16.wav", Refused("not an audio or video file"),
     Refused("not an audio or video file")},
    {"ends-at-byte-20.wav", Refused("a WAV file cut short or damaged"),
     Refused("not an audio or video file")},
    {"ends-at-byte-30.wav", Refused("a WAV file cut short or damaged"),
     Refused("not an audio or video file")},
    {"ends-at-byte-36.wav", Refused("not an audio or video file"),
     Refused("not an audio or video file")},
    {"ends-at-byte-4.wav", Refused("not an audio or video file"),
     Refused("not an audio or video file")},
    {"ends-at-byte-40.wav", Refused("not an audio or video file"),
     Refused("not an audio or video file")},
    {"ends-at-byte-43.wav", Refused("not an audio or video file"),
     Refused("not an audio or video file")},
    {"ends-at-byte-44.wav", Refused("no audio could be decoded"),
     Refused("no audio could be decoded")},
    {"ends-at-byte-45.wav", Refused("no audio could be decoded"),
     Refused("no audio could be decoded")},
    {"ends-at-byte-8.wav", Refused("not an audio or video file"),
     Refused("not an audio or video file")},
    {"ends-inside-data-chunk-header.wav", Refused("not an audio or video file"),
     Refused("not an audio or video file")},
    {"extensible-garbage.wav", Refused("no decoder"), Refused("no decoder")},
    {"float-beyond-full-scale.wav", Analysed(), Analysed()},
    {"float-denormals.wav", Analysed(), Analysed()},
    {"float-infinities.wav", Analysed(), Analysed()},
    {"float-nan-among-sound.wav", Analysed(), Analysed()},
    {"float-nan.wav", Analysed(), Analysed()},
    {"fmt-size-4gib.wav", Refused("a WAV file cut short or damaged"),
     Refused("not an audio or video file")},
    {"fmt-size-short.wav", Refused("a WAV file cut short or damaged"),
     Refused("not an audio or video file")},
    {"fmt-size-wraps.wav", Refused("a WAV file cut short or damaged"),
     Refused("not an audio or video file")},
    {"format-tag-unknown.wav", Refused("no decoder"), Refused("no decoder")},
    {"format-tag-zero.wav", Refused("no decoder"), Refused("no decoder")},
    {"header-only.flac", Refused("Input/output error"), Refused("Input/output error")},
    {"header-only.mp3", Refused("Invalid argument"), Refused("Invalid argument")},
    {"list-size-4gib.wav", Refused("a WAV file cut short or damaged"),
     Refused("not an audio or video file")},
    {"list-size-wraps.wav", Refused("a WAV file cut short or damaged"),
     Refused("not an audio or video file")},
    {"no-data.wav", Refused("not an audio or video file"), Refused("not an audio or video file")},
    {"no-fmt.wav", Refused("not an audio or video file"), Refused("not an audio or video file")},
    {"not-audio.wav", Refused("not an audio or video file"), Refused("not an audio or video file")},
    {"one-frame.wav", Analysed("shorter than a second"), Analysed("shorter than a second")},
    {"random-bytes.mp3", Refused("Invalid argument"), Refused("not an audio or video file")},
    {"rate-0.wav", Refused("not an audio or video file"), Refused("not an audio or video file")},
    {"rate-1.wav", Refused("sample rate of 1 Hz is below any audio's"),
     Refused("sample rate of 1 Hz is below any audio's")},
    {"rate-1000.wav", Analysed(), Analysed()},
    {"rate-100000.wav", Analysed("shorter than a second"), Analysed("shorter than a second")},
    {"rate-2147483647.wav", Refused("beyond what can be resampled"),
     Refused("beyond what can be resampled")},
    {"rate-4000000.wav", Analysed("shorter than a second"), Analysed("shorter than a second")},
    {"rate-4294967295.wav", Refused("not an audio or video file"),
     Refused("not an audio or video file")},
    {"rate-999.wav", Refused("sample rate of 999 Hz is below any audio's"),
     Refused("sample rate of 999 Hz is below any audio's")},
    {"riff-size-4gib.wav", Analysed(), Analysed()},
    {"riff-size-zero.wav", Analysed(), Analysed()},
    {"two-fmt-chunks.wav", Analysed(), Analysed()},
    {"valid-alternating-extremes.wav", Analysed(), Analysed()},
    {"valid-highest-rate.wav", Analysed(), Analysed()},
    {"valid-lowest-rate.wav", Analysed(), Analysed()},
    {"valid-silence.wav", Analysed(), Analysed()},
    {"valid-square-full-scale-mono.wav", Analysed(), Analysed()},
    {"valid-square-full-scale-stereo.wav", Analysed(), Analysed()},
    {"valid-tone.flac", Analysed(), Analysed()},
    {"valid-tone.mp3", Analysed(), Analysed()},
    {"zeros.flac", Refused("no audio stream"), Refused("not an audio or video file")},
};

// One run of the program on one hostile file, in a directory of its own.
struct Case {
    std::string input;
    bool viaStandardInput = false;
    // Null until RunAll creates it, so the path functions below may be called only after that. It
    // lives as long as the case, which lets ExpectOutcome list the directory after the program has
    // ended.
    std::unique_ptr<tavlotest::TempDir> dir;
    // Filled in by RunAll once the child has been waited for.
    AnalyseRun run;

    fs::path workDir() const { return dir->path() / "work"; }
    // Kept apart from the working directory, so that the captured output does not show up among
    // the files the run left behind.
    fs::path logDir() const { return dir->path() / "logs"; }
    // The name the program gives its output by default: "bits-1.wav" becomes
    // "bits-1.wav.mmdf.json", while standard input has no name to build on and gives
    // "stdin.mmdf.json".
    std::string dataFile() const {
        return viaStandardInput ? "stdin.mmdf.json" : input + ".mmdf.json";
    }
};

// Holds the generated files once for the whole suite. A test turns their names into cases, lets
// RunAll fill in the results in parallel, and only then judges them one after the other with
// ExpectOutcome.
class HostileInputTest : public ::testing::Test {
  protected:
    // Runs the generator once before the suite's first test. The tests only read this directory,
    // as every run gets its own copy of its input.
    static void SetUpTestSuite() {
        s_inputs = new tavlotest::TempDir;
        tavlotest::RunProjectScript("make-hostile-inputs", {s_inputs->path().string()});
    }
    static void TearDownTestSuite() {
        delete s_inputs;
        // Reset so that a repeated run of the suite in the same process starts from null again.
        s_inputs = nullptr;
    }

    // Reads the directory rather than the table, so a generated file without a row still gets run
    // and is then reported by ExpectOutcome.
    static std::vector<std::string> InputNames() {
        std::vector<std::string> names;
        for (const auto& name : Listing(s_inputs->path())) names.push_back(name);
        return names;
    }

    // Runs every case, as many at once as there are cores.
    static void RunAll(std::vector<Case>& cases) {
        // hardware_concurrency() may return 0 when the count is unknown, and a limit of 0 would
        // make the loop below reap from an empty list. The floor of 2 rules that out: 0 and 1 give
        // 2, 16 gives 16.
        const std::size_t parallel = std::max(2u, std::thread::hardware_concurrency());
        // Points into the caller's vector, which must not grow or shrink while children are
        // running.
        std::vector<std::pair<Case*, std::unique_ptr<ChildProcess>>> running;
        // Waits for the oldest child, not for the first one to finish, so a slow run can hold back
        // the next start. Needs a non-empty list.
        const auto reapOne = [&running] {
            auto& [c, child] = running.front();
            // Wait() is evaluated before CollectRun is entered, so the logs are read only after
            // the child has ended.
            c->run = tavlotest::CollectRun(child->Wait(), c->logDir());
            // Must come last: c and child are references into the element erased here.
            running.erase(running.begin());
        };
        for (Case& c : cases) {
            c.dir = std::make_unique<tavlotest::TempDir>();
            fs::create_directories(c.workDir());
            fs::create_directories(c.logDir());
            // The input is copied for standard input as well, so in both ways the working
            // directory starts with exactly one file, the one ExpectOutcome counts on finding.
            fs::copy_file(s_inputs->path() / c.input, c.workDir() / c.input);
            auto options = tavlotest::MusicAnalyseOptions(c.workDir(), c.logDir(),
                                                          {c.viaStandardInput ? "-" : c.input});
            // The argument is then "-", and the bytes come from the copy; the program is not given
            // the file's name.
            if (c.viaStandardInput) options.standardInput = c.workDir() / c.input;
            // Making room before the start keeps the number of children at the limit: with a limit
            // of 2, the third case starts only when the first has been collected.
            if (running.size() == parallel) reapOne();
            running.emplace_back(&c, std::make_unique<ChildProcess>(options));
        }
        while (!running.empty()) reapOne();
    }

    // Compares the text, not the pointers, and returns a pointer into the static table, or null
    // when the file has no row.
    static const Expected* ExpectedFor(const std::string& input) {
        for (const Expected& e : kExpected) {
            if (input == e.input) return &e;
        }
        return nullptr;
    }

    // Judges one finished run. The ASSERT lines leave only this function, so after a missing row
    // or a crash the caller's loop still goes on to the remaining cases.
    static void ExpectOutcome(const Case& c) {
        // Adds the file and the way it was given to every failure below; without it a failure in
        // the callers' loop would not tell which case it belongs to.
        SCOPED_TRACE(c.input + (c.viaStandardInput ? " on standard input" : ""));
        const Expected* expected = ExpectedFor(c.input);
        ASSERT_NE(expected, nullptr) << "no row in kExpected";
        const Outcome& outcome = c.viaStandardInput ? expected->onStandardInput : expected->byName;
        // A child ended by a signal has no exit code worth comparing, so the checks stop here with
        // a description of how it ended.
        ASSERT_TRUE(c.run.exit.exited) << c.run.exit.Describe() << "\n" << c.run.err;
        // Sanitizers add memory of their own, which would make the limit meaningless.
        if (!kSanitizedBuild) {
            EXPECT_LT(c.run.exit.peakResidentKilobytes, kResidentLimitKilobytes);
        }
        // Taken before the data file is loaded, so it shows what the program itself left.
        const std::set<std::string> after = Listing(c.workDir());
        if (outcome.analysed) {
            EXPECT_EQ(c.run.exit.code, 0) << c.run.err;
        } else {
            EXPECT_NE(c.run.exit.code, 0) << "analysed, but expected refused";
        }
        // Applies to both outcomes: an analysed file without expected words must be silent, and a
        // warning nobody listed in the table fails the test.
        if (*outcome.words == '\0') {
            EXPECT_EQ(c.run.err, "");
        } else {
            EXPECT_NE(c.run.err.find(outcome.words), std::string::npos)
                << "the message lacks \"" << outcome.words << "\": " << c.run.err;
        }
        // Branches on what happened, not on what was expected, so a run with the wrong outcome
        // still has its files checked against the outcome it had.
        if (c.run.exit.code == 0) {
            MusicAnalysisData data;
            std::string error;
            // An exit code of 0 is not enough: the data file must also be readable by the loader.
            EXPECT_TRUE(MusicAnalysisDS::Load(Utf8ToWide((c.workDir() / c.dataFile()).string()),
                                              data, error))
                << error;
            // Comparing the whole set catches both a missing data file and a temporary file left
            // behind.
            EXPECT_EQ(after, (std::set<std::string>{c.input, c.dataFile()}));
        } else {
            // By shell convention 126 and 127 mean that a command could not be started, and 128
            // plus n that signal n ended it, so a code the program chose lies below them.
            EXPECT_LT(c.run.exit.code, 126) << "not a failure the program reported itself";
            EXPECT_NE(c.run.err, "") << "a refusal must say why";
            EXPECT_EQ(c.run.err.back(), '\n');
            // On standard input the program never learns the file's name, so it can be asked for
            // only here.
            if (!c.viaStandardInput) {
                EXPECT_NE(c.run.err.find(c.input), std::string::npos);
            }
            // A refused file must leave no data file, not even a partial one.
            EXPECT_EQ(after, std::set<std::string>{c.input}) << c.run.err;
        }
        // Independent of the table: a row that expected a refusal for one of these files would
        // otherwise let a wrongly refused valid file pass.
        if (c.input.starts_with("valid-")) {
            EXPECT_EQ(c.run.exit.code, 0) << c.run.err;
        }
    }

    // Set by SetUpTestSuite and freed by TearDownTestSuite; static because gtest builds a new
    // fixture object for each test.
    static tavlotest::TempDir* s_inputs;
};

tavlotest::TempDir* HostileInputTest::s_inputs = nullptr;

// The table and the generator agree: a row for every file, a file for every row.
TEST_F(HostileInputTest, EveryGeneratedFileHasItsExpectedOutcome) {
    std::set<std::string> rows;
    // insert() reports false for a name already present, so a duplicate row fails here;
    // ExpectedFor would use only the first of the two.
    for (const Expected& e : kExpected) EXPECT_TRUE(rows.insert(e.input).second) << e.input;
    const std::vector<std::string> names = InputNames();
    // Equality of the sets covers both directions, a file without a row and a row without a file.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), rows);
}

TEST_F(HostileInputTest, EveryFileByNameComesToItsExpectedOutcome) {
    std::vector<Case> cases;
    for (const std::string& name : InputNames()) cases.push_back({name, false, nullptr, {}});
    // With an empty or nearly empty directory the loops would have little to check and the test
    // would pass; this makes a generator that wrote too little fail.
    ASSERT_GT(cases.size(), 50u);
    RunAll(cases);
    // Starts only when all children have ended, as RunAll returns no earlier.
    for (const Case& c : cases) ExpectOutcome(c);
}

TEST_F(HostileInputTest, EveryFileOnStandardInputComesToItsExpectedOutcome) {
    std::vector<Case> cases;
    for (const std::string& name : InputNames()) cases.push_back({name, true, nullptr, {}});
    RunAll(cases);
    for (const Case& c : cases) ExpectOutcome(c);
}

}  // namespace
