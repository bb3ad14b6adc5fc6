/*
 * Draws a single status line by rewriting it in place: carriage return, erase to the end of the
 * line, new text, no newline. Show and Clear share m_shown, which tells whether a line is
 * standing, so Clear writes nothing when there is none to remove.
 */
#include "ProgressBar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "DurationText.h"

namespace {

constexpr auto kRedrawEvery = std::chrono::milliseconds(200);

int TerminalWidth() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

}  // namespace

void ProgressBar::Show(const std::string& label, double done, double total, Unit unit) {
    if (!m_enabled) return;
    const auto now = std::chrono::steady_clock::now();
    // The first draw and one with `done` at `total` skip the wait, so the finished state is seen.
    if (m_shown && now - m_lastDraw < kRedrawEvery && done < total) return;
    m_lastDraw = now;
    auto text = [unit](double value) {
        return unit == Unit::Seconds ? DurationText(value) : std::to_string(int64_t(value));
    };
    std::string tail(1, ' ');
    tail += text(done);
    if (total > 0) tail += " / " + text(total);
    std::string line = label;
    line += ' ';
    // One column stays free so the line cannot wrap; a carriage return goes back over one row
    // only.
    const int width = std::min(TerminalWidth(), 100) - 1;
    // The 2 is for the brackets. "Pictures", 5 of 20, 80 columns: 79 - 9 - 7 - 2 = 61, of which 15
    // are filled.
    const int barWidth = width - int(line.size() + tail.size()) - 2;
    if (barWidth >= 10 && total > 0) {
        const int filled = int(std::clamp(done / total, 0.0, 1.0) * barWidth);
        line += '[';
        line.append(size_t(filled), '#');
        line.append(size_t(barWidth - filled), ' ');
        line += ']';
    }
    line += tail;
    std::fprintf(stderr, "\r\033[K%s", line.c_str());
    std::fflush(stderr);
    m_shown = true;
}

void ProgressBar::Clear() {
    if (!m_shown) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    m_shown = false;
}
