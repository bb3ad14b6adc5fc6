// A batch starts its longest songs first: plain WAV files by their header's length, other
// files by their size, standard input as if longest; equal ones keep the order given.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "AudioFiles.h"
#include "StartOrder.h"
#include "TestSupport.h"

namespace {

TEST(StartOrder, LongestExpectedFirstAndTheGivenOrderAmongEquals) {
    tavlotest::TempDir dir;
    auto wav = [&](const char* name, double seconds) {
        const auto path = dir / name;
        hosttest::WriteWav16(path, std::vector<int16_t>(size_t(seconds * 8000) * 2, 100), 8000, 2);
        return path.string();
    };
    auto sized = [&](const char* name, size_t bytes) {
        const auto path = dir / name;
        std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
        return path.string();
    };
    auto plan = [](std::string input) {
        InputPlan p;
        p.input = std::move(input);
        return p;
    };
    InputPlan demo;
    demo.demo = true;
    const std::vector<InputPlan> plans = {plan(wav("short.wav", 1.0)),
                                          plan(sized("ten-seconds.mp3", 240000)),  // 192 kbit/s
                                          plan(wav("long.wav", 4.0)),
                                          plan(std::string(1, '-')),
                                          plan(wav("also-short.wav", 1.0)),
                                          plan((dir / "missing.ogg").string()),
                                          demo};

    EXPECT_DOUBLE_EQ(ExpectedSeconds(plans[2]), 4.0);
    EXPECT_DOUBLE_EQ(ExpectedSeconds(plans[1]), 10.0);
    EXPECT_EQ(LongestFirst(plans), (std::vector<size_t>{3, 5, 6, 1, 2, 0, 4}));
}

// A FIFO, a pipe or a device may never give a byte: it starts and is reported after the
// files, so that it holds back no song. Standard input keeps its place.
TEST(StartOrder, StreamInputsComeAfterTheFiles) {
    tavlotest::TempDir dir;
    const auto fifo = (dir / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto wav = (dir / "a.wav").string();
    hosttest::WriteWav16(wav, std::vector<int16_t>(8000 * 2, 100), 8000, 2);
    auto plan = [](std::string input) {
        InputPlan p;
        p.input = std::move(input);
        return p;
    };
    const std::vector<InputPlan> plans = {plan(fifo), plan("/dev/null"), plan("-"), plan(wav),
                                          plan(dir.path().string())};

    const std::vector<bool> streams = {true, true, false, false, false};
    for (size_t i = 0; i < plans.size(); ++i)
        EXPECT_EQ(IsStreamInput(plans[i]), streams[i]) << plans[i].input;
    EXPECT_EQ(LongestFirst(plans), (std::vector<size_t>{2, 4, 3, 0, 1}));
    EXPECT_EQ(ReportOrder(plans), (std::vector<size_t>{2, 3, 4, 0, 1}));
}

}  // namespace
