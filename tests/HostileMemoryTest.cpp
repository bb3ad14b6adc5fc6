// musicanalyse on files whose headers claim gigabytes, or a rate that would make a few
// hundred kilobytes a song of days: each is refused with one clear line,
// and its peak resident memory stays within 100 MiB of a run on a normal short WAV file given
// the same way (by name or on standard input).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "AudioFiles.h"
#include "MusicAnalyseRun.h"
#include "SanitizedBuild.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;

// In kilobytes, the unit of the measured peak: 102400.
constexpr long kAllowedAboveNormalKilobytes = 100 * 1024;

// Appends the lowest byte first, as RIFF stores its sizes: 0x5DF0 becomes F0 5D 00 00. Shifting
// instead of copying memory keeps this independent of the machine's byte order.
void Put32(std::string& bytes, uint32_t v) {
    for (int k = 0; k < 4; ++k) bytes += static_cast<char>(v >> (8 * k));
}

// RIFF....WAVEfmt , a 16-byte PCM format, then LIST\xfe\xff\xff\xffINFO and an entry that
// claims 1.7 GB, in 138 bytes.
std::string ListClaimingFourGibibytes() {
    std::string b = "RIFF";
    Put32(b, 0x5DF0);
    b += "WAVEfmt ";
    Put32(b, 16);
    // The explicit length is needed because the literal holds zero bytes; without it the string
    // would end after the first byte.
    b += std::string("\x01\x00\x01\x00\x40\x1F\x00\x00\x80\x3E\x00\x00\x02\x00\x10\x00", 16);
    b += "LIST";
    // 4294967294 in decimal, the size the expected message quotes.
    Put32(b, 0xFFFFFFFEu);
    b += "INFOdata";
    Put32(b, 0x66005DC0u);
    // 56 bytes are written so far; 82 zeros bring the file to the 138 bytes the expected message
    // names.
    b.resize(138, '\0');
    return b;
}

// A 16-bit mono PCM WAV at 1 Hz holding 270,240 random samples (540 KB): brought to 8000 Hz,
// a song of 75 hours.
std::string OneHertzWavOfRandomSamples() {
    constexpr uint32_t kSamples = 270240;
    std::string b = "RIFF";
    // The RIFF size leaves out its own 8-byte header: "WAVE", the format chunk's header and body,
    // the data chunk's header and 540480 bytes of samples make 540516.
    Put32(b, 4 + 8 + 16 + 8 + 2 * kSamples);
    b += "WAVEfmt ";
    Put32(b, 16);
    b += std::string("\x01\x00\x01\x00\x01\x00\x00\x00\x02\x00\x00\x00\x02\x00\x10\x00", 16);
    b += "data";
    Put32(b, 2 * kSamples);
    // A fixed start value gives the same bytes in every run. The unsigned arithmetic wraps at 32
    // bits by design, and the top byte is taken because the low bits of such a generator repeat
    // quickly.
    uint32_t state = 20270102;
    for (uint32_t i = 0; i < 2 * kSamples; ++i) {
        state = state * 1664525u + 1013904223u;
        b += static_cast<char>(state >> 24);
    }
    return b;
}

// Called while kCases is initialised, so the files are read before main() and from the source
// tree, not from the build directory.
std::string Regression(const char* name) {
    return tavlotest::ReadFile(fs::path(TAVLO_SOURCE_DIR) / "tests/fuzz/regressions/decoder" /
                               name);
}

struct ClaimCase {
    const char* name;
    std::string bytes;
    // The whole message after "musicanalyse: ", newline included, since the test compares for
    // equality. It names list.wav because the test stores every case's bytes under that name.
    const char* refusalByName;
    // Nothing: standard input cannot be probed as a WAV file at all.
    const char* refusalOnStandardInput = nullptr;
};

const ClaimCase kCases[] = {
    {"list_of_4_gib_built_here", ListClaimingFourGibibytes(),
     "list.wav: a WAV file cut short or damaged: its \"LIST\" chunk claims 4294967294 bytes, but "
     "the whole file holds 138\n"},
    {"fuzzer_input_at_73536_hz", Regression("list-info-entry-claiming-1.7-gb-oom.wav"),
     "list.wav: a WAV file cut short or damaged: its \"LIST\" chunk claims 4294967294 bytes, but "
     "the whole file holds 138\n"},
    {"fuzzer_input_at_8000_hz", Regression("list-info-entry-claiming-1.6-gb-oom.wav"),
     "list.wav: a WAV file cut short or damaged: its \"LIST\" chunk claims 4294967294 bytes, but "
     "the whole file holds 3448\n"},
    {"one_hertz_pcm_of_540_kb", OneHertzWavOfRandomSamples(),
     "list.wav: its sample rate of 1 Hz is below any audio's (1000 Hz at least)\n",
     "standard input: its sample rate of 1 Hz is below any audio's (1000 Hz at least)\n"},
};

struct Way {
    const char* name;
    bool standardInput;
};

// gtest finds these overloads by argument type; without them it would describe a parameter by its
// raw bytes.
void PrintTo(const ClaimCase& c, std::ostream* os) { *os << c.name; }
void PrintTo(const Way& way, std::ostream* os) { *os << way.name; }

class HostileMemoryTest : public testing::TestWithParam<std::tuple<ClaimCase, Way>> {
  protected:
    tavlotest::AnalyseRun Run(const std::string& file, bool standardInput) {
        // One directory for each file and way, such as "normal.wav.stdin", keeps the two runs of a
        // test apart. copy_file fails on an existing target, so a test may run each pair only
        // once.
        const fs::path dir = m_dir / (file + (standardInput ? ".stdin" : ".name"));
        fs::create_directories(dir);
        fs::copy_file(m_dir / file, dir / file);
        if (standardInput) return tavlotest::RunMusicAnalyse(dir, {"-"}, dir / file);
        return tavlotest::RunMusicAnalyse(dir, {file});
    }

    tavlotest::TempDir m_dir;
};

TEST_P(HostileMemoryTest, IsRefusedWithoutTakingWhatTheHeaderClaims) {
    const auto& [c, way] = GetParam();
    // Two seconds of stereo at 44100 Hz, 176400 values. The formula below stays within 0 to 16383
    // and so fits 16 bits.
    std::vector<int16_t> song(44100 * 2 * 2);
    for (size_t i = 0; i < song.size(); ++i) song[i] = static_cast<int16_t>((i * 7919) % 16384);
    hosttest::WriteWav16(m_dir / "normal.wav", song, 44100, 2);
    // The temporary stream closes at the end of this statement, so the file is complete before Run
    // copies it.
    std::ofstream(m_dir / "list.wav", std::ios::binary) << c.bytes;

    const tavlotest::AnalyseRun normal = Run("normal.wav", way.standardInput);
    // Without a successful normal run its peak would be no baseline, so the test stops here.
    ASSERT_TRUE(normal.exit.exited && normal.exit.code == 0) << normal.err;
    const tavlotest::AnalyseRun hostile = Run("list.wav", way.standardInput);

    ASSERT_TRUE(hostile.exit.exited) << hostile.exit.Describe();
    EXPECT_EQ(hostile.exit.code, 1);
    // By name each case has its own text; on standard input a null text selects the general
    // refusal.
    const std::string line = !way.standardInput ? c.refusalByName
                             : c.refusalOnStandardInput
                                 ? c.refusalOnStandardInput
                                 : "standard input: not an audio or video file FFmpeg reads\n";
    // Equality also proves that nothing else was printed.
    EXPECT_EQ(hostile.err, "musicanalyse: " + line);
    if (!kSanitizedBuild) {
        // Relative to the normal run: if that peaked at 60000 kB, up to 162400 kB would pass.
        EXPECT_LE(hostile.exit.peakResidentKilobytes,
                  normal.exit.peakResidentKilobytes + kAllowedAboveNormalKilobytes)
            << "a normal run took " << normal.exit.peakResidentKilobytes << " kB";
    }
    // Both peaks go into gtest's report even when the limit is not checked.
    RecordProperty("NormalPeakResidentKilobytes",
                   static_cast<int>(normal.exit.peakResidentKilobytes));
    RecordProperty("PeakResidentKilobytes", static_cast<int>(hostile.exit.peakResidentKilobytes));
}

// Four cases in two ways make eight tests.
INSTANTIATE_TEST_SUITE_P(Files, HostileMemoryTest,
                         testing::Combine(testing::ValuesIn(kCases),
                                          testing::Values(Way{"by_name", false},
                                                          Way{"on_standard_input", true})),
                         [](const auto& info) {
                             // Gives names such as "one_hertz_pcm_of_540_kb_by_name". gtest needs
                             // them unique and made of letters, digits and underscores, which
                             // limits what a case's name may contain.
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

}  // namespace
