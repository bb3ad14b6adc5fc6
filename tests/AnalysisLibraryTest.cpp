// libtavloanalysis through its C++ header (over the C one): the data file and descriptors it
// gives equal the program's for the same PCM, whatever the block sizes and on several
// threads at once; every misuse and failure is a status with a message, never a crash.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ProgramReference.h"
#include "TestSupport.h"
#include "tavlo/analysis.hpp"

namespace fs = std::filesystem;

namespace {

// Pushes `pcm` in blocks of `blockFrames` frames and finishes.
void PushAll(tavlo::Analysis& analysis, const hosttest::Pcm& pcm, size_t blockFrames) {
    // `at` counts frames, not samples, and the last block is cut to what is left: 3 s at 44100 Hz
    // is 132300 frames, so blocks of 1000 give 132 full ones and one of 300.
    for (int64_t at = 0; at < pcm.Frames(); at += static_cast<int64_t>(blockFrames)) {
        const size_t frames = std::min<size_t>(blockFrames, static_cast<size_t>(pcm.Frames() - at));
        // Push takes a frame count, but the samples are interleaved, so the offset is multiplied
        // by the channels: frame 1000 of a stereo song starts at sample 2000.
        analysis.Push(pcm.samples.data() + at * pcm.channels, frames);
    }
    analysis.Finish();
}

TEST(AnalysisLibrary, GivesTheProgramsDataFileAndWritesIt) {
    tavlotest::TempDir dir;
    const hosttest::Pcm pcm = hosttest::Song(44100, 2, 3.0, 3);
    const std::string reference = hosttest::CliDataFile(pcm, dir.path(), "song");
    const fs::path file = dir / "library.json";
    tavlo::Analysis analysis(44100, 2, file.string());
    PushAll(analysis, pcm, 1000);
    // The text handed back and the bytes on disk are compared separately, since either could
    // differ from the reference alone.
    EXPECT_EQ(analysis.Json(), reference);
    EXPECT_EQ(tavlotest::ReadFile(file), reference);
    const tavlo_descriptors d = analysis.Descriptors();
    EXPECT_GT(d.tempo, 0);
    // This must stop the test when it fails, because the checks below index with count - 1, which
    // has no valid element for an empty series.
    ASSERT_GT(d.cut_hints.count, 0u);
    // The closing cut hint at the song's end, as the data file has it.
    EXPECT_FLOAT_EQ(d.cut_hints.times[d.cut_hints.count - 1], 3.0f);
    EXPECT_EQ(d.cut_hints.values[d.cut_hints.count - 1], 1.0f);
    EXPECT_GT(d.flash_hints.count, 0u);
    EXPECT_GT(d.loudness.count, 0u);
    // The samples are signed and the song swings to both sides of zero, so its range has to span
    // zero.
    EXPECT_LT(d.sample_min, 0);
    EXPECT_GT(d.sample_max, 0);
}

// Several handles on several threads at once, each with its own song, block size and rate,
// without a data file: each gives its song's data file, and no file is left.
TEST(AnalysisLibrary, HandlesOnSeveralThreadsAreIndependent) {
    tavlotest::TempDir dir;
    struct Job {
        hosttest::Pcm pcm;
        size_t blockFrames;
        // `result` and `error` are written by the job's own thread and read by the test only after
        // the join, so they need no lock.
        std::string reference, result, error;
    };
    std::vector<Job> jobs;
    for (uint32_t i = 0; i < 4; ++i) {
        // The jobs alternate between 48000 Hz mono and 22050 Hz stereo, last 2, 2.5, 3 and 3.5 s,
        // and push blocks of 64, 512, 4096 and 32768 frames.
        Job job{hosttest::Song(i % 2 ? 22050 : 48000, 1 + i % 2, 2.0 + i * 0.5, 10 + i),
                size_t{1} << (6 + 3 * i), "", "", ""};
        job.reference = hosttest::CliDataFile(job.pcm, dir.path(), "song" + std::to_string(i));
        jobs.push_back(std::move(job));
    }
    // Counted after all references are made, so files left by those runs are in the count and only
    // a file added by the threads can change it.
    const auto before = std::distance(fs::directory_iterator(dir.path()), {});
    std::vector<std::thread> threads;
    // Each thread holds a reference to its element, so `jobs` must not grow or go away before the
    // joins.
    for (Job& job : jobs)
        threads.emplace_back([&job] {
            // An exception leaving a thread's function would end the whole test program, so the
            // message is carried out in the job instead.
            try {
                tavlo::Analysis analysis(job.pcm.rate, job.pcm.channels);
                PushAll(analysis, job.pcm, job.blockFrames);
                job.result = analysis.Json();
            } catch (const tavlo::AnalysisError& error) {
                job.error = error.what();
            }
        });
    for (auto& thread : threads) thread.join();
    for (const Job& job : jobs) {
        // A thread that threw leaves `result` empty; this check shows its message beside the
        // mismatch that follows.
        EXPECT_EQ(job.error, "");
        EXPECT_EQ(job.result, job.reference) << job.pcm.rate << " Hz, " << job.blockFrames;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), before);
}

// One row of the table: the call to make, the status it must return and a piece of the message. An
// empty `says` asks nothing of the message.
struct Misuse {
    const char* name;
    tavlo_status status;
    const char* says;  // in the message
    // What is done to an analysis opened for 44100 Hz mono; a case that opens an analysis of
    // its own sets `message` from it.
    tavlo_status (*call)(tavlo_analysis*, std::string& message);
};

// The pushes of 1024 frames read exactly this whole array, as the analysis is mono; elements after
// the fourth are zero.
const int16_t kSamples[1024] = {1, -1, 2, -2};

// Each `name` becomes part of a test's name, so it must be unique and hold only letters, digits
// and underscores.
const Misuse kMisuses[] = {
    {"RateTooLow", TAVLO_E_ARGUMENT, "1000 Hz",
     [](tavlo_analysis*, std::string& message) {
         tavlo_analysis* a = nullptr;
         const tavlo_status s = tavlo_analysis_open(&a, 1000, 1, nullptr, 0);
         // A refused open still gives a handle: it carries the message and has to be closed like
         // any other.
         EXPECT_NE(a, nullptr);
         // Copied into the test's string before the close, so the text does not depend on the
         // handle's lifetime.
         message = tavlo_analysis_message(a);
         tavlo_analysis_close(a);
         return s;
     }},
    {"ThreeChannels", TAVLO_E_ARGUMENT, "not 3",
     [](tavlo_analysis*, std::string& message) {
         tavlo_analysis* a = nullptr;
         const tavlo_status s = tavlo_analysis_open(&a, 44100, 3, nullptr, 0);
         message = tavlo_analysis_message(a);
         tavlo_analysis_close(a);
         return s;
     }},
    {"PacketTooSmall", TAVLO_E_ARGUMENT, "not 255",
     [](tavlo_analysis*, std::string& message) {
         tavlo_analysis* a = nullptr;
         const tavlo_status s = tavlo_analysis_open(&a, 44100, 1, nullptr, 255);
         message = tavlo_analysis_message(a);
         tavlo_analysis_close(a);
         return s;
     }},
    {"NoPlaceForTheHandle", TAVLO_E_ARGUMENT, "",
     [](tavlo_analysis*, std::string& message) {
         // There is no handle to ask, and setting the message, even to nothing, keeps the test
         // from reading that of its own analysis, which this call does not involve.
         message = "";
         return tavlo_analysis_open(nullptr, 44100, 1, nullptr, 0);
     }},
    {"DataFileIsADirectory", TAVLO_E_OUTPUT, "/tmp",
     [](tavlo_analysis*, std::string& message) {
         tavlo_analysis* a = nullptr;
         const tavlo_status s = tavlo_analysis_open(&a, 44100, 1, "/tmp", 0);
         // Read before the further calls, so that the message checked is the one from the open.
         message = tavlo_analysis_message(a);
         // A failed analysis takes nothing more.
         EXPECT_EQ(tavlo_analysis_push(a, kSamples, 10), TAVLO_E_STATE);
         EXPECT_EQ(tavlo_analysis_finish(a), TAVLO_E_STATE);
         tavlo_analysis_close(a);
         return s;
     }},
    {"FinishWithoutAudio", TAVLO_E_NO_AUDIO, "no audio",
     [](tavlo_analysis* a, std::string&) { return tavlo_analysis_finish(a); }},
    {"PushAfterFinish", TAVLO_E_STATE, "finished",
     [](tavlo_analysis* a, std::string&) {
         // This push and the finish must succeed, so that the refusal comes from the state and not
         // from a lack of audio.
         EXPECT_EQ(tavlo_analysis_push(a, kSamples, 1024), TAVLO_OK);
         EXPECT_EQ(tavlo_analysis_finish(a), TAVLO_OK);
         return tavlo_analysis_push(a, kSamples, 1);
     }},
    {"FinishTwice", TAVLO_E_STATE, "finished",
     [](tavlo_analysis* a, std::string&) {
         EXPECT_EQ(tavlo_analysis_push(a, kSamples, 1024), TAVLO_OK);
         EXPECT_EQ(tavlo_analysis_finish(a), TAVLO_OK);
         return tavlo_analysis_finish(a);
     }},
    {"ResultsBeforeFinish", TAVLO_E_STATE, "not finished",
     [](tavlo_analysis* a, std::string&) {
         const char* text = nullptr;
         // Both ways to the results are refused; the row's status and message are checked for the
         // second, the descriptors.
         EXPECT_EQ(tavlo_analysis_json(a, &text, nullptr), TAVLO_E_STATE);
         tavlo_descriptors d;
         return tavlo_analysis_descriptors(a, &d);
     }},
    {"NoSamples", TAVLO_E_ARGUMENT, "no samples",
     [](tavlo_analysis* a, std::string&) { return tavlo_analysis_push(a, nullptr, 5); }},
    {"NullHandle", TAVLO_E_ARGUMENT, "",
     [](tavlo_analysis*, std::string& message) {
         // Each call here has to cope with a null handle: push and finish return a status, the
         // message is an empty string and close simply returns.
         EXPECT_EQ(tavlo_analysis_push(nullptr, kSamples, 1), TAVLO_E_ARGUMENT);
         EXPECT_STREQ(tavlo_analysis_message(nullptr), "");
         tavlo_analysis_close(nullptr);
         message = "";
         return tavlo_analysis_finish(nullptr);
     }},
};

class AnalysisLibraryMisuse : public ::testing::TestWithParam<Misuse> {};

// Every row gets a freshly opened analysis, so no case sees the state another left behind.
TEST_P(AnalysisLibraryMisuse, IsAStatusWithAMessage) {
    const Misuse& c = GetParam();
    tavlo_analysis* analysis = nullptr;
    ASSERT_EQ(tavlo_analysis_open(&analysis, 44100, 1, nullptr, 0), TAVLO_OK);
    EXPECT_STREQ(tavlo_analysis_message(analysis), "");
    // A marker no case sets, which tells a case that left the message alone from one that set it
    // to an empty string.
    std::string message = "(not set)";
    EXPECT_EQ(c.call(analysis, message), c.status);
    // The case worked on the analysis opened here, so its message is read from there, before the
    // close.
    if (message == "(not set)") message = tavlo_analysis_message(analysis);
    // Searching for an empty string finds it at position 0, so rows with an empty `says` pass here
    // with any message.
    EXPECT_NE(message.find(c.says), std::string::npos) << message;
    if (c.says[0]) {
        EXPECT_NE(message, "");
    }
    tavlo_analysis_close(analysis);
}

INSTANTIATE_TEST_SUITE_P(Calls, AnalysisLibraryMisuse, ::testing::ValuesIn(kMisuses),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AnalysisLibrary, AFailedOpenSaysWhyThroughTheCppHeader) {
    // The C++ header turns the failed open into an exception with the status and the message; a
    // constructor that returns normally reaches FAIL.
    try {
        tavlo::Analysis analysis(44100, 2, "/nonexistent-dir/song.json");
        FAIL() << "opened";
    } catch (const tavlo::AnalysisError& error) {
        EXPECT_EQ(error.status(), TAVLO_E_OUTPUT);
        EXPECT_NE(std::string(error.what()).find("/nonexistent-dir"), std::string::npos)
            << error.what();
    }
    // The version is compared as an exact string, so this line has to change together with the
    // library's version.
    EXPECT_STREQ(tavlo_analysis_version(), "1.0.0");
}

}  // namespace
