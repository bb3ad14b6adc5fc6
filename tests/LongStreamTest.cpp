// Ten hours of silence, 16-bit stereo at 44100 Hz (6.35 GB), piped to musicanalyse on
// standard input as a WAV stream of unknown length. The analyser keeps only its envelopes
// (about 100 values a second), so memory must stay far below the size of the stream, and
// the whole stream must be analysed: a silent song of exactly ten hours.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <thread>

#include "MusicAnalyseRun.h"
#include "TestSupport.h"
#include "datastore/MusicAnalysisDS.h"
#include "platform/WideString.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr int64_t kSeconds = 10 * 3600;
// The envelopes of ten hours take about 30 MB; the stream itself is 6.35 GB.
constexpr long kResidentLimitKilobytes = 256 * 1024;

void PutLe(std::string& bytes, uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A WAV header as streaming writers make it: both sizes unknown (0xFFFFFFFF).
std::string StreamingWavHeader() {
    std::string h = "RIFF";
    PutLe(h, 0xFFFFFFFFu, 4);
    h += "WAVEfmt ";
    PutLe(h, 16, 4);
    PutLe(h, 1, 2);  // PCM
    PutLe(h, kChannels, 2);
    PutLe(h, kRate, 4);
    PutLe(h, kRate * kChannels * 2, 4);
    PutLe(h, kChannels * 2, 2);
    PutLe(h, 16, 2);
    h += "data";
    PutLe(h, 0xFFFFFFFFu, 4);
    return h;
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Writes the header and the silent frames into the pipe; stops early if the reader goes.
void FeedSilence(const fs::path& fifo, std::atomic<int64_t>& bytesWritten) {
    const int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    const std::string header = StreamingWavHeader();
    const std::vector<char> zeros(1 << 20, 0);
    int64_t left = kSeconds * kRate * kChannels * 2;
    bool ok = WriteAll(fd, header.data(), header.size());
    while (ok && left > 0) {
        const size_t n = static_cast<size_t>(std::min<int64_t>(left, int64_t(zeros.size())));
        ok = WriteAll(fd, zeros.data(), n);
        left -= int64_t(n);
        bytesWritten += int64_t(n);
    }
    close(fd);
}

TEST(LongStreamTest, TenHoursOfSilenceOnStandardInputInBoundedMemory) {
    std::signal(SIGPIPE, SIG_IGN);  // a reader that gives up must not kill the writer
    tavlotest::TempDir dir;
    const fs::path fifo = dir / "stream.wav";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    fs::create_directories(dir / "work");

    std::atomic<int64_t> bytesWritten{0};
    std::thread writer(FeedSilence, fifo, std::ref(bytesWritten));
    tavlotest::ChildOptions options =
        tavlotest::MusicAnalyseOptions(dir / "work", dir.path(), {"-"});
    options.standardInput = fifo;
    tavlotest::ChildProcess child(options);

    long peakSampled = 0;
    while (!child.Poll()) {
        peakSampled = std::max(peakSampled, child.ResidentKilobytes().value_or(0));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const tavlotest::ChildExit exit = child.Wait();
    writer.join();
    const long peak = std::max(peakSampled, tavlotest::PeakChildResidentKilobytes());
    RecordProperty("PeakResidentKilobytes", static_cast<int>(peak));
    std::printf("10 hours of silence: peak resident memory %ld kB\n", peak);

    ASSERT_TRUE(exit.exited && exit.code == 0) << exit.Describe() << "\n"
                                               << tavlotest::ReadFile(dir / "err.txt");
    EXPECT_EQ(bytesWritten.load(), kSeconds * kRate * kChannels * 2);
    EXPECT_LT(peak, kResidentLimitKilobytes);

    MusicAnalysisData data;
    std::string error;
    ASSERT_TRUE(
        MusicAnalysisDS::Load(Utf8ToWide((dir / "work" / "stdin.mmdf.json").string()), data, error))
        << error;
    // Silence gives the fixed defaults, spanning the whole ten hours.
    EXPECT_EQ(data.tempo, 0.0f);
    EXPECT_EQ(data.sampleMin, 0);
    EXPECT_EQ(data.sampleMax, 0);
    EXPECT_EQ(data.cutHints.time, (std::vector<float>{0.0f, float(kSeconds)}));
    EXPECT_EQ(data.loudness.time, (std::vector<float>{0.0f, float(kSeconds)}));
    EXPECT_EQ(data.loudness.value, (std::vector<float>{0.0f, 0.0f}));
}

}  // namespace
