// Helpers for the engine's suites: capturing the check reports, reading WAV files back,
// making test signals.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace enginetest {

// Runs fn with "C:\TavloDebug\" present (under the caller's drive C) and returns what the
// log writer printed: one line per failed check.
inline std::string CaptureReports(const tavlotest::ScopedDriveC& drive,
                                  const std::function<void()>& fn) {
    drive.CreateDebugDir();
    testing::internal::CaptureStdout();
    fn();
    return testing::internal::GetCapturedStdout();
}

inline int CountOf(const std::string& text, const std::string& piece) {
    int count = 0;
    for (size_t at = text.find(piece); at != std::string::npos;
         at = text.find(piece, at + piece.size())) {
        ++count;
    }
    return count;
}

inline uint32_t Le32(const std::string& bytes, size_t at) {
    return uint32_t(uint8_t(bytes[at])) | (uint32_t(uint8_t(bytes[at + 1])) << 8) |
           (uint32_t(uint8_t(bytes[at + 2])) << 16) | (uint32_t(uint8_t(bytes[at + 3])) << 24);
}

inline uint16_t Le16(const std::string& bytes, size_t at) {
    return uint16_t(uint8_t(bytes[at]) | (uint8_t(bytes[at + 1]) << 8));
}

// The frames of a 16-bit stereo dump written with the 46-byte header.
struct StereoFrames {
    std::vector<int16_t> left;
    std::vector<int16_t> right;
};

inline StereoFrames ReadStereoDump(const std::filesystem::path& path) {
    const std::string bytes = tavlotest::ReadFile(path);
    StereoFrames frames;
    if (bytes.size() < 46) {
        ADD_FAILURE() << path << " is " << bytes.size() << " bytes long";
        return frames;
    }
    const uint32_t dataSize = Le32(bytes, 42);
    EXPECT_EQ(bytes.size(), 46u + dataSize);
    for (size_t at = 46; at + 4 <= bytes.size(); at += 4) {
        frames.left.push_back(int16_t(Le16(bytes, at)));
        frames.right.push_back(int16_t(Le16(bytes, at + 2)));
    }
    return frames;
}

// Runs a command and returns its standard output (trailing newline removed).
inline std::string RunCommand(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// What "soxi -<flag>" prints for a file (its rate, channels, bits or sample count).
inline std::string Soxi(const std::filesystem::path& path, char flag) {
    std::string command = "soxi -";
    command += flag;
    command += " '";
    command += path.string();
    command += "' 2>&1";
    return RunCommand(command);
}

inline bool HaveSoxi() { return std::system("command -v soxi >/dev/null 2>&1") == 0; }

// A deterministic pseudo-random 16-bit sample stream.
inline std::vector<int16_t> Noise(size_t n, uint32_t seed, int amplitude = 8000) {
    std::vector<int16_t> out(n);
    uint32_t state = seed;
    for (size_t i = 0; i < n; ++i) {
        state = state * 1664525u + 1013904223u;
        out[i] = int16_t(int32_t(state >> 16) % (2 * amplitude + 1) - amplitude);
    }
    return out;
}

}  // namespace enginetest
