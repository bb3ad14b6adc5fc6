// What the hosts' suites compare with: generated songs and the data file the musicanalyse
// program writes for the same PCM.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace hosttest {

struct Pcm {
    std::vector<int16_t> samples;  // interleaved
    int rate = 44100;
    int channels = 2;
    int64_t Frames() const { return static_cast<int64_t>(samples.size()) / channels; }
};

// A generated song with beats, different for each seed.
Pcm Song(int rate, int channels, double seconds, uint32_t seed = 0x7A51u);

// The data file `musicanalyse -o` writes for `pcm` (given to it as a WAV file).
std::string CliDataFile(const Pcm& pcm, const std::filesystem::path& dir, const std::string& name);
// The data file `musicanalyse -o` writes for the audio file `input`.
std::string CliDataFileOf(const std::filesystem::path& input, const std::filesystem::path& dir);

}  // namespace hosttest
