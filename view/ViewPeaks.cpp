/*
 * Turns the envelope's bins into the page's integer peaks, merging them into fewer columns only
 * when the song's length allows fewer.
 */
#include <algorithm>
#include <cmath>

#include "view/ViewPage.h"

namespace {

std::int16_t Thousandths(float value) {
    return static_cast<std::int16_t>(std::lround(std::clamp(value, -1.0f, 1.0f) * kViewPeakScale));
}

}  // namespace

std::vector<ViewPeak> ViewPeaks(const WaveformEnvelope& envelope, double songSeconds) {
    // Rounded up: 10.25 seconds allow 513 pairs.
    const std::size_t most =
        static_cast<std::size_t>(std::ceil(std::max(songSeconds, 0.0) * kMostViewPeaksPerSecond));
    // At least one column is asked for, since Columns(0) would drop every peak of a zero-length
    // song.
    const std::vector<WaveformColumn> columns =
        envelope.BinCount() <= most ? envelope.Bins()
                                    : envelope.Columns(std::max<std::size_t>(most, 1));
    std::vector<ViewPeak> peaks;
    peaks.reserve(columns.size());
    for (const WaveformColumn& column : columns)
        peaks.push_back({Thousandths(column.min), Thousandths(column.max)});
    return peaks;
}
