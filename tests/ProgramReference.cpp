/*
 * Makes songs from a seed and runs the command-line program on them, returning the text of the
 * data file it writes as the reference for other suites.
 */
#include "ProgramReference.h"

#include <gtest/gtest.h>

#include "AudioFiles.h"
#include "DemoSong.h"
#include "TestSupport.h"

namespace hosttest {

// The seed also sets the tempo, from 100 to 149 BPM: the default 0x7A51 is 31313, and 31313 % 50 =
// 13 gives 113 BPM.
Pcm Song(int rate, int channels, double seconds, uint32_t seed) {
    Pcm pcm;
    pcm.rate = rate;
    pcm.channels = channels;
    pcm.samples = GenerateDemoSong({.durationSeconds = seconds,
                                    .bpm = 100.0 + seed % 50,
                                    .rate = rate,
                                    .channels = channels,
                                    .seed = seed});
    return pcm;
}

std::string CliDataFileOf(const std::filesystem::path& input, const std::filesystem::path& dir) {
    const std::filesystem::path output = dir / (input.filename().string() + ".cli.json");
    const auto run =
        RunCommand(Quoted(TAVLO_MUSICANALYSE) + " -q -o " + Quoted(output) + " " + Quoted(input));
    // A failed run is recorded but does not stop here; the file is still read.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return tavlotest::ReadFile(output);
}

std::string CliDataFile(const Pcm& pcm, const std::filesystem::path& dir, const std::string& name) {
    const std::filesystem::path wav = dir / (name + ".wav");
    WriteWav16(wav, pcm.samples, pcm.rate, pcm.channels);
    return CliDataFileOf(wav, dir);
}

}  // namespace hosttest
