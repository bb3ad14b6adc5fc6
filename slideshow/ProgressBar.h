// One progress line on standard error, redrawn in place at most a few times a second: the
// analysis, then the render. Silent unless standard error is a terminal and the run is not
// quiet.
#pragma once

#include <chrono>
#include <string>

class ProgressBar {
  public:
    explicit ProgressBar(bool enabled) : m_enabled(enabled) {}
    ~ProgressBar() { Clear(); }
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // `done` of `total` (total 0: unknown), as seconds of the song, or as a count of things
    // (the pictures looked at).
    enum class Unit { Seconds, Count };
    void Show(const std::string& label, double done, double total, Unit unit = Unit::Seconds);
    // Takes the line away, so that a message can be printed.
    void Clear();

  private:
    bool m_enabled;
    bool m_shown = false;
    std::chrono::steady_clock::time_point m_lastDraw{};
};
