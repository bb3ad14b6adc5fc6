// Progress bars on a terminal, one line per song being analysed, redrawn a few times a
// second. Everything else the program prints while bars are up goes through Print, which
// takes the bars away first so that no line is torn.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

class ProgressDisplay {
  public:
    // Draws to standard error only when `enabled` (a terminal, and not asked to be quiet).
    explicit ProgressDisplay(bool enabled);
    ~ProgressDisplay();
    ProgressDisplay(const ProgressDisplay&) = delete;
    ProgressDisplay& operator=(const ProgressDisplay&) = delete;

    // totalSeconds is 0 when the length is not known (a stream on standard input).
    void Begin(int id, const std::string& name, double totalSeconds);
    void Update(int id, double doneSeconds);
    void End(int id);

    // Runs `print` with the bars taken away; they come back at the next redraw.
    void Print(const std::function<void()>& print);

  private:
    struct Bar {
        std::string name;
        double total = 0;
        double done = 0;
    };
    void DrawLoop();
    void Erase();  // with m_mutex held
    void Draw();   // with m_mutex held
    static std::string Line(const Bar& bar, int width);

    bool m_enabled = false;  // set once the drawing thread runs
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::map<int, Bar> m_bars;
    int m_linesShown = 0;
    bool m_stopping = false;
    std::thread m_thread;
};
