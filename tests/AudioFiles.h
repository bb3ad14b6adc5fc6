// Audio files made for the host's tests: WAV files written from known samples, and other
// formats converted from them with the ffmpeg program (run by ShellCommand.h, which comes
// along).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "ShellCommand.h"

namespace hosttest {

// Writes interleaved 16-bit samples as a PCM WAV file.
void WriteWav16(const std::filesystem::path& path, const std::vector<int16_t>& interleaved,
                int rate, int channels);

// Runs `ffmpeg -v error -y <arguments>`; fails the test (and returns false) when it fails.
bool RunFfmpeg(const std::string& arguments);

// Peak of the tones MakeTone writes: a quarter of full scale.
constexpr double kTonePeak = 8192.0;

// A 440 Hz sine of `seconds`, the same in each of `channels` channels at `rate`, made by
// ffmpeg's generator and encoded by `outputArguments` (e.g. "-c:a pcm_u8") into `path`;
// `extraInputs` are further ffmpeg inputs (e.g. a video to put the sound beside).
bool MakeTone(const std::filesystem::path& path, double seconds, int rate, int channels,
              const std::string& outputArguments = "", const std::string& extraInputs = "");

}  // namespace hosttest
