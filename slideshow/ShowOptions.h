// musicshow's command line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ProjectXml.h"
#include "ShowPlan.h"

// A shot length as given: seconds, or beats of the song's grid ("2b").
struct ShotLength {
    double value = 0;
    bool beats = false;
    double Seconds(double beatSeconds) const { return beats ? value * beatSeconds : value; }
};

struct ShowOptions {
    std::filesystem::path song;
    std::vector<std::filesystem::path> pictures;  // files and folders, as given
    std::filesystem::path output;
    std::optional<std::filesystem::path> project;
    ShotLength minShot{2, true};
    ShotLength maxShot{8, true};
    bool flashes = true;
    double flashThreshold = 0.5;
    double flashesPerSecond = 2.0;
    Fit fit = Fit::Contain;
    bool zoom = false;
    std::optional<uint64_t> seed;
    int width = 1280;
    int height = 720;
    FrameRate rate;
    bool printCuts = false;
    bool quiet = false;
    std::optional<std::filesystem::path> modulePath;
};

// What the command line asks: a show, or only text to print and an exit code (0 for the help,
// 2 for a usage error, whose message is the text; -1 asks for the version).
struct ParsedLine {
    std::optional<ShowOptions> options;
    std::string text;
    int exitCode = 0;
};

ParsedLine ParseShowLine(int argc, const char* const* argv);

// "2b", "2beats", "1.5", "1.5s": the length; nothing for anything else.
std::optional<ShotLength> ParseShotLength(const std::string& text);
