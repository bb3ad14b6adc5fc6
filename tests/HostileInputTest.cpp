// musicanalyse on files that lie about their sizes, channels and rates, end inside a
// header, hold NaN samples or full-scale square waves (scripts/make-hostile-inputs). Each
// file, given by name and on standard input, must be analysed into a valid data file or
// refused with a clear message and a failure exit code; never a crash, and nothing but the
// data file left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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

// One run of the program on one hostile file, in a directory of its own.
struct Case {
    std::string input;
    bool viaStandardInput = false;
    std::unique_ptr<tavlotest::TempDir> dir;
    AnalyseRun run;

    fs::path workDir() const { return dir->path() / "work"; }
    fs::path logDir() const { return dir->path() / "logs"; }
    std::string dataFile() const {
        return viaStandardInput ? "stdin.mmdf.json" : input + ".mmdf.json";
    }
};

class HostileInputTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        s_inputs = new tavlotest::TempDir;
        tavlotest::RunProjectScript("make-hostile-inputs", {s_inputs->path().string()});
    }
    static void TearDownTestSuite() {
        delete s_inputs;
        s_inputs = nullptr;
    }

    static std::vector<std::string> InputNames() {
        std::vector<std::string> names;
        for (const auto& name : Listing(s_inputs->path())) names.push_back(name);
        return names;
    }

    // Runs every case, as many at once as there are cores.
    static void RunAll(std::vector<Case>& cases) {
        const std::size_t parallel = std::max(2u, std::thread::hardware_concurrency());
        std::vector<std::pair<Case*, std::unique_ptr<ChildProcess>>> running;
        const auto reapOne = [&running] {
            auto& [c, child] = running.front();
            c->run = tavlotest::CollectRun(child->Wait(), c->logDir());
            running.erase(running.begin());
        };
        for (Case& c : cases) {
            c.dir = std::make_unique<tavlotest::TempDir>();
            fs::create_directories(c.workDir());
            fs::create_directories(c.logDir());
            fs::copy_file(s_inputs->path() / c.input, c.workDir() / c.input);
            auto options = tavlotest::MusicAnalyseOptions(c.workDir(), c.logDir(),
                                                          {c.viaStandardInput ? "-" : c.input});
            if (c.viaStandardInput) options.standardInput = c.workDir() / c.input;
            if (running.size() == parallel) reapOne();
            running.emplace_back(&c, std::make_unique<ChildProcess>(options));
        }
        while (!running.empty()) reapOne();
    }

    static void ExpectAnalysedOrClearlyRefused(const Case& c) {
        SCOPED_TRACE(c.input + (c.viaStandardInput ? " on standard input" : ""));
        ASSERT_TRUE(c.run.exit.exited) << c.run.exit.Describe() << "\n" << c.run.err;
        if (!kSanitizedBuild) {
            EXPECT_LT(c.run.exit.peakResidentKilobytes, kResidentLimitKilobytes);
        }
        const std::set<std::string> after = Listing(c.workDir());
        if (c.run.exit.code == 0) {
            MusicAnalysisData data;
            std::string error;
            EXPECT_TRUE(MusicAnalysisDS::Load(Utf8ToWide((c.workDir() / c.dataFile()).string()),
                                              data, error))
                << error;
            EXPECT_EQ(after, (std::set<std::string>{c.input, c.dataFile()}));
        } else {
            EXPECT_LT(c.run.exit.code, 126) << "not a failure the program reported itself";
            EXPECT_NE(c.run.err, "") << "a refusal must say why";
            EXPECT_EQ(c.run.err.back(), '\n');
            if (!c.viaStandardInput) {
                EXPECT_NE(c.run.err.find(c.input), std::string::npos);
            }
            EXPECT_EQ(after, std::set<std::string>{c.input}) << c.run.err;
        }
        if (c.input.starts_with("valid-")) {
            EXPECT_EQ(c.run.exit.code, 0) << c.run.err;
        }
    }

    static tavlotest::TempDir* s_inputs;
};

tavlotest::TempDir* HostileInputTest::s_inputs = nullptr;

TEST_F(HostileInputTest, EveryFileByNameIsAnalysedOrClearlyRefused) {
    std::vector<Case> cases;
    for (const std::string& name : InputNames()) cases.push_back({name, false, nullptr, {}});
    ASSERT_GT(cases.size(), 50u);
    RunAll(cases);
    for (const Case& c : cases) ExpectAnalysedOrClearlyRefused(c);
}

TEST_F(HostileInputTest, EveryFileOnStandardInputIsAnalysedOrClearlyRefused) {
    std::vector<Case> cases;
    for (const std::string& name : InputNames()) cases.push_back({name, true, nullptr, {}});
    RunAll(cases);
    for (const Case& c : cases) ExpectAnalysedOrClearlyRefused(c);
}

}  // namespace
