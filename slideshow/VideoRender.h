// Renders an MLT XML project to a video file with MLT's avformat consumer: H.264 and AAC in
// MP4 unless the file's extension names another container FFmpeg writes.
//
//   RenderSettings settings{projectText, std::nullopt, "out.mp4.part", "mp4", 44100, 2};
//   RenderOutcome outcome = RenderVideo(settings, cancel, [](int64_t done, int64_t total) {});
//
// The frames are rendered one by one, none dropped (MLT's real_time is negative), and the
// result is opened again with FFmpeg before it counts: a disk that filled up or an encoder
// that stopped shows as an error, not as a short video. A writer of MLT's that ends before
// its first frame (MLT 7.12's avformat consumer can miss its own start) is started again,
// never waited for.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

struct RenderSettings {
    std::string projectXml;                        // the project's text, or
    std::optional<std::filesystem::path> project;  // the project file (relative paths from it)
    std::filesystem::path output;
    std::string container = "mp4";  // an FFmpeg muxer name
    int audioRate = 48000;
    int audioChannels = 2;
    int64_t expectedFrames = 0;
};

struct RenderOutcome {
    bool ok = false;
    bool cancelled = false;
    std::string error;  // why not, one line
};

RenderOutcome RenderVideo(const RenderSettings& settings, const std::atomic<bool>& cancel,
                          const std::function<void(int64_t, int64_t)>& progress);

// The muxer FFmpeg would pick for the file's name; "mp4" when it would pick none.
std::string ContainerFor(const std::filesystem::path& output);
