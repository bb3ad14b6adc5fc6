/*
 * Makes the sound files the decoder tests feed on. WriteWav16 writes a 16-bit WAV byte by byte, so
 * its samples are known exactly; MakeTone has the ffmpeg program synthesize and encode a sine,
 * through RunFfmpeg.
 */
#include "AudioFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "TestSupport.h"

namespace hosttest {

namespace {

// Low byte first, as WAV requires: 44100 (0xAC44) is written as 44 AC.
void Put16(std::ofstream& out, uint16_t value) {
    const char bytes[2] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
    out.write(bytes, 2);
}

void Put32(std::ofstream& out, uint32_t value) {
    Put16(out, static_cast<uint16_t>(value & 0xFFFF));
    Put16(out, static_cast<uint16_t>(value >> 16));
}

}  // namespace

void WriteWav16(const std::filesystem::path& path, const std::vector<int16_t>& interleaved,
                int rate, int channels) {
    std::ofstream out(path, std::ios::binary);
    const uint32_t dataBytes = static_cast<uint32_t>(interleaved.size() * 2);
    out.write("RIFF", 4);
    // The size leaves out the first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8 for the
    // data header make 36.
    Put32(out, 36 + dataBytes);
    out.write("WAVEfmt ", 8);
    Put32(out, 16);
    Put16(out, 1);
    Put16(out, static_cast<uint16_t>(channels));
    Put32(out, static_cast<uint32_t>(rate));
    Put32(out, static_cast<uint32_t>(rate * channels * 2));
    Put16(out, static_cast<uint16_t>(channels * 2));
    Put16(out, 16);
    out.write("data", 4);
    Put32(out, dataBytes);
    for (int16_t sample : interleaved) Put16(out, static_cast<uint16_t>(sample));
}

bool RunFfmpeg(const std::string& arguments) {
    CommandResult result = RunCommand("ffmpeg -nostdin -v error -y " + arguments);
    // Records the failure with ffmpeg's own words; the returned false lets the caller stop.
    EXPECT_EQ(result.exitCode, 0) << "ffmpeg " << arguments << "\n" << result.err;
    return result.exitCode == 0;
}

bool MakeTone(const std::filesystem::path& path, double seconds, int rate, int channels,
              const std::string& outputArguments, const std::string& extraInputs) {
    // One expression per channel, joined by "|", tells aevalsrc how many channels to make.
    std::string expressions;
    for (int c = 0; c < channels; ++c)
        expressions += std::string(c ? "|" : "") + "0.25*sin(2*PI*440*t)";
    char source[256];
    std::snprintf(source, sizeof source, "-f lavfi -i aevalsrc='%s':s=%d:d=%g", expressions.c_str(),
                  rate, seconds);
    return RunFfmpeg(std::string(source) + " " + extraInputs + " " + outputArguments + " " +
                     Quoted(path));
}

}  // namespace hosttest
