/*
 * Keeps a map of bars that Begin, Update and End change and a background thread draws on standard
 * error. One mutex guards the bars, the count of lines on screen and the stop flag. Each redraw
 * first erases the previous one by that count, so it must match the rows really occupied.
 */
#include "ProgressDisplay.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "Printf.h"
#include "hostkit/DurationText.h"
#include "platform/ThreadStart.h"

namespace {

int TerminalWidth() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 20) return size.ws_col;
    return 80;
}

void WriteAll(const std::string& text) {
    size_t at = 0;
    while (at < text.size()) {
        ssize_t n = write(STDERR_FILENO, text.data() + at, text.size() - at);
        if (n <= 0) return;
        at += static_cast<size_t>(n);
    }
}

}  // namespace

// Without a thread to draw it, there is no progress bar; the songs are analysed all the same.
ProgressDisplay::ProgressDisplay(bool enabled) {
    if (!enabled) return;
    std::optional<std::thread> thread = TryStartThread("progress", [this] { DrawLoop(); });
    if (!thread) return;
    m_thread = std::move(*thread);
    m_enabled = true;
}

ProgressDisplay::~ProgressDisplay() {
    if (!m_enabled) return;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_wake.notify_all();
    }
    // The lock is given up before joining, because DrawLoop must take the mutex again to leave its
    // wait; holding it here would deadlock.
    m_thread.join();
    std::lock_guard lock(m_mutex);
    Erase();
}

void ProgressDisplay::Begin(int id, const std::string& name, double totalSeconds) {
    if (!m_enabled) return;
    std::lock_guard lock(m_mutex);
    m_bars[id] = Bar{name, totalSeconds, 0};
    // Shown at once, so that a song analysed between two redraws has its bar too.
    Draw();
}

void ProgressDisplay::Update(int id, double doneSeconds) {
    if (!m_enabled) return;
    std::lock_guard lock(m_mutex);
    if (auto it = m_bars.find(id); it != m_bars.end()) it->second.done = doneSeconds;
}

void ProgressDisplay::End(int id) {
    if (!m_enabled) return;
    std::lock_guard lock(m_mutex);
    m_bars.erase(id);
}

void ProgressDisplay::Print(const std::function<void()>& print) {
    // The mutex stays held while `print` runs, so no redraw can cut in; `print` must not call
    // Print again, which would lock it twice.
    std::lock_guard lock(m_mutex);
    if (m_enabled) Erase();
    print();
    std::fflush(stdout);
    std::fflush(stderr);
}

void ProgressDisplay::DrawLoop() {
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        Draw();
        // Waiting releases the mutex, which lets Begin, Update and End in; the destructor's notify
        // cuts the 150 ms short.
        m_wake.wait_for(lock, std::chrono::milliseconds(150));
    }
}

// The cursor stays on the last bar's line, so erasing goes up to the first one.
void ProgressDisplay::Erase() {
    if (m_linesShown == 0) return;
    std::string text = "\r";
    if (m_linesShown > 1) text += Printf("\033[%dA", m_linesShown - 1);
    text += "\033[J";
    WriteAll(text);
    m_linesShown = 0;
}

void ProgressDisplay::Draw() {
    Erase();
    if (m_bars.empty()) return;
    // The last column stays free so that a full line does not wrap onto a second row, which Erase
    // would not count.
    const int width = TerminalWidth() - 1;
    std::string text;
    for (const auto& [id, bar] : m_bars) {
        if (!text.empty()) text += "\n";
        text += Line(bar, width);
    }
    WriteAll(text);
    m_linesShown = static_cast<int>(m_bars.size());
}

std::string ProgressDisplay::Line(const Bar& bar, int width) {
    std::string name = bar.name;
    // With a width of 79 the name gets 26 bytes; a 40-byte one becomes "..." and its last 23.
    const size_t nameRoom = static_cast<size_t>(std::max(10, width / 3));
    if (name.size() > nameRoom) {
        // Cut between characters: a UTF-8 continuation byte never starts the kept part.
        size_t from = name.size() - (nameRoom - 3);
        while (from < name.size() && (static_cast<unsigned char>(name[from]) & 0xC0) == 0x80)
            ++from;
        name = "..." + name.substr(from);
    }
    if (bar.total <= 0) return name + "  " + DurationText(bar.done) + " analysed";

    // Clamped so that neither run of characters below gets a negative length when more is done
    // than the total.
    const double fraction = std::clamp(bar.done / bar.total, 0.0, 1.0);
    const std::string tail =
        Printf(" %3d%%  %s / %s", static_cast<int>(fraction * 100), DurationText(bar.done).c_str(),
               DurationText(bar.total).c_str());
    // The 3 is for " [" and "]": width 79, a 10-byte name and a 20-byte tail leave 46, of which
    // half done fills 23.
    const int barWidth = width - static_cast<int>(name.size() + tail.size()) - 3;
    if (barWidth < 5) return name + tail;
    const int filled = static_cast<int>(std::lround(fraction * barWidth));
    return name + " [" + std::string(filled, '#') + std::string(barWidth - filled, '.') + "]" +
           tail;
}
