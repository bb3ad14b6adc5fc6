// A batch of 200 short songs analysed with twice as many jobs as cores must give the same
// data files, byte for byte, as one song at a time, and the program's open descriptors and
// memory must not grow from the start of the batch to its end (a leak per song would).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "AudioFiles.h"
#include "DemoSong.h"
#include "MusicAnalyseRun.h"
#include "SanitizedBuild.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using tavlotest::ReadFile;

constexpr int kSongs = 200;

struct Usage {
    int descriptors = 0;
    long residentKilobytes = 0;
    int finished = 0;  // data files already published when the sample was taken
};

// What a run used at its start and at its end, judged by how far the batch had come: the
// start is once every job has had a song (the first `jobs` published) up to a third of the
// batch, the end its last third. Sampling by progress rather than by time keeps a slow start
// (a sanitized build starting its threads) out of the start's figures.
struct UsageOverRun {
    Usage early;
    Usage late;
    Usage peak;
    std::size_t samples = 0;
    std::size_t earlySamples = 0;
    std::size_t lateSamples = 0;
};

class BatchLoadTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        s_songs = new tavlotest::TempDir;
        for (int i = 0; i < kSongs; ++i) {
            // Just over the shortest song analysed; rates, channels and tempi vary.
            const DemoSongParams params{1.2, 70.0 + i % 90, i % 3 ? 22050 : 11025, 1 + i % 2,
                                        0x5EED0000u + uint32_t(i)};
            hosttest::WriteWav16(s_songs->path() / Name(i), GenerateDemoSong(params), params.rate,
                                 params.channels);
        }
    }
    static void TearDownTestSuite() {
        delete s_songs;
        s_songs = nullptr;
    }
    static std::string Name(int i) { return "song" + std::to_string(i) + ".wav"; }

    // Runs the whole batch with `jobs` into out/, sampling the process meanwhile.
    UsageOverRun RunBatch(int jobs, const std::string& out) {
        std::vector<std::string> arguments{"-j", std::to_string(jobs), "-o", out + "/"};
        for (int i = 0; i < kSongs; ++i) arguments.push_back(Name(i));
        const fs::path logs = m_logs.path() / out;
        fs::create_directories(logs);
        tavlotest::ChildProcess child(
            tavlotest::MusicAnalyseOptions(s_songs->path(), logs, arguments));
        std::vector<Usage> samples;
        while (!child.Poll()) {
            const auto fds = child.OpenDescriptors();
            const auto rss = child.ResidentKilobytes();
            if (fds && rss) samples.push_back({*fds, *rss, Published(s_songs->path() / out)});
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        const tavlotest::ChildExit exit = child.Wait();
        EXPECT_TRUE(exit.exited && exit.code == 0) << exit.Describe() << "\n"
                                                   << ReadFile(logs / "err.txt");
        return Summarise(samples, jobs);
    }

    static int Published(const fs::path& dir) {
        int count = 0;
        std::error_code error;
        for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
            const std::string name = it->path().filename().string();
            if (name.size() > 10 && name.compare(name.size() - 10, 10, ".mmdf.json") == 0) ++count;
        }
        return count;
    }

    static UsageOverRun Summarise(const std::vector<Usage>& samples, int jobs) {
        UsageOverRun usage;
        for (const Usage& sample : samples) {
            Usage* part = nullptr;
            if (sample.finished >= std::min(jobs, kSongs / 3) && sample.finished <= kSongs / 3) {
                part = &usage.early;
                ++usage.earlySamples;
            } else if (sample.finished >= kSongs - kSongs / 3) {
                part = &usage.late;
                ++usage.lateSamples;
            }
            for (Usage* u : {part, &usage.peak}) {
                if (!u) continue;
                u->descriptors = std::max(u->descriptors, sample.descriptors);
                u->residentKilobytes = std::max(u->residentKilobytes, sample.residentKilobytes);
            }
        }
        usage.samples = samples.size();
        return usage;
    }

    void Report(const char* name, const UsageOverRun& usage) {
        std::printf(
            "%s: %zu samples (%zu early, %zu late); open descriptors early %d, late %d, peak %d; "
            "resident kB early %ld, late %ld, peak %ld\n",
            name, usage.samples, usage.earlySamples, usage.lateSamples, usage.early.descriptors,
            usage.late.descriptors, usage.peak.descriptors, usage.early.residentKilobytes,
            usage.late.residentKilobytes, usage.peak.residentKilobytes);
        RecordProperty(std::string(name) + "PeakDescriptors", usage.peak.descriptors);
        RecordProperty(std::string(name) + "PeakResidentKilobytes",
                       static_cast<int>(usage.peak.residentKilobytes));
    }

    // The end of a run may hold what its start held, and a little more memory for the
    // allocator's caches; a leak of a descriptor or a decoder per song is far more.
    // In a sanitized build the leak checker stands in for the memory bound.
    static void ExpectNoGrowth(const UsageOverRun& usage, int jobs) {
        if (usage.earlySamples < 3 || usage.lateSamples < 3) return;  // too quick to tell
        EXPECT_LE(usage.late.descriptors, usage.early.descriptors + jobs);
        if (!kSanitizedBuild) {
            EXPECT_LE(usage.late.residentKilobytes, usage.early.residentKilobytes + 32 * 1024);
        }
    }

    static tavlotest::TempDir* s_songs;
    tavlotest::TempDir m_logs;
};

tavlotest::TempDir* BatchLoadTest::s_songs = nullptr;

TEST_F(BatchLoadTest, ManyJobsGiveTheResultsOfOneAtATimeWithoutGrowth) {
    const int jobs = 2 * static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const UsageOverRun serial = RunBatch(1, "serial");
    const UsageOverRun parallel = RunBatch(jobs, "parallel");
    Report("serial", serial);
    Report("parallel", parallel);

    for (int i = 0; i < kSongs; ++i) {
        const std::string dataFile = Name(i) + ".mmdf.json";
        const std::string one = ReadFile(s_songs->path() / "serial" / dataFile);
        ASSERT_FALSE(one.empty()) << dataFile;
        EXPECT_EQ(one, ReadFile(s_songs->path() / "parallel" / dataFile)) << dataFile;
    }
    EXPECT_EQ(tavlotest::Listing(s_songs->path() / "parallel").size(), std::size_t(kSongs));
    ExpectNoGrowth(serial, 1);
    ExpectNoGrowth(parallel, jobs);
}

}  // namespace
