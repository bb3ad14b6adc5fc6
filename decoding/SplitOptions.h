// How the decoder may split one song over several threads, and what it did.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

// How a song may be split; threads <= 1 decodes it whole.
struct SplitOptions {
    int threads = 1;
    double segmentSeconds = 8.0;
    // A seam for tests: sees (and may alter) the overlap a segment decoded past its end before
    // it is compared with the next segment's start.
    std::function<void(int64_t segment, std::vector<int16_t>& overlap)> inspectOverlap;
    // A seam for tests: starts each worker in place of std::thread, and may throw
    // std::system_error as std::thread does when the system has no thread to give. The
    // workers that started decode every segment; with none the song is decoded whole.
    std::function<std::thread(std::function<void()> work)> startThread;
};

// What split decoding did with a song.
struct SplitReport {
    bool split = false;            // it was decoded in segments
    int64_t boundariesProven = 0;  // segment starts found identical to their predecessor's overlap
    bool fellBack = false;         // a divergence sent the rest to one thread
};

// The threads one song's decoding may use when `songsAtOnce` songs are analysed side by side:
// the cores the songs leave, up to three (beyond that the analysis, on a thread of its own,
// sets the pace), and one when the songs already fill the cores.
inline int DecodeThreadsPerSong(unsigned songsAtOnce) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<int>(std::clamp(cores / std::max(1u, songsAtOnce), 1u, 3u));
}
