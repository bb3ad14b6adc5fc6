#include "waveform/WaveformEnvelope.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kFullScale = 32768.0;
}

WaveformEnvelope::WaveformEnvelope(std::size_t binCapacity)
    : m_capacity(std::max<std::size_t>(2, binCapacity + (binCapacity % 2))) {
    m_bins.reserve(m_capacity);
}

void WaveformEnvelope::Feed(std::span<const std::int16_t> samples) {
    while (!samples.empty()) {
        if (m_bins.empty() || m_bins.back().count == m_binWidth) {
            StartBin();
        }
        Bin& bin = m_bins.back();
        const std::size_t take = static_cast<std::size_t>(
            std::min<std::uint64_t>(samples.size(), m_binWidth - bin.count));
        // Squares summed exactly in 64-bit integers before the one rounding to double.
        std::int64_t squares = 0;
        std::int16_t lo = bin.min;
        std::int16_t hi = bin.max;
        for (std::size_t i = 0; i < take; ++i) {
            const std::int16_t s = samples[i];
            lo = std::min(lo, s);
            hi = std::max(hi, s);
            squares += static_cast<std::int64_t>(s) * s;
        }
        bin.min = lo;
        bin.max = hi;
        bin.sumSquares += static_cast<double>(squares);
        bin.count += take;
        m_sampleCount += take;
        samples = samples.subspan(take);
    }
}

void WaveformEnvelope::StartBin() {
    if (m_bins.size() == m_capacity) {
        MergePairs();
    }
    m_bins.push_back(Bin{INT16_MAX, INT16_MIN, 0.0, 0});
}

// Only called when every bin is full, so the merged bins are full at the doubled width.
void WaveformEnvelope::MergePairs() {
    const std::size_t half = m_bins.size() / 2;
    for (std::size_t i = 0; i < half; ++i) {
        const Bin& a = m_bins[2 * i];
        const Bin& b = m_bins[2 * i + 1];
        m_bins[i] = Bin{std::min(a.min, b.min), std::max(a.max, b.max), a.sumSquares + b.sumSquares,
                        a.count + b.count};
    }
    m_bins.resize(half);
    m_binWidth *= 2;
}

// A column takes the bins whose centres fall into its share of the samples, so a bin is never
// counted twice and a peak moves by at most half a bin. A column narrower than a bin takes the bin
// under its own centre.
std::vector<WaveformColumn> WaveformEnvelope::Columns(std::size_t columnCount) const {
    std::vector<WaveformColumn> columns;
    const std::uint64_t binCount = m_bins.size();
    if (binCount == 0 || columnCount == 0) {
        return columns;
    }
    const std::uint64_t width = m_binWidth;
    // First bin whose centre b*W + W/2 is at or after the sample position (in half samples).
    const auto firstCentredAtOrAfter = [&](std::uint64_t position) {
        const std::uint64_t twice = 2 * position;
        return twice <= width ? 0 : (twice - width + 2 * width - 1) / (2 * width);
    };
    columns.reserve(columnCount);
    for (std::uint64_t c = 0; c < columnCount; ++c) {
        const std::uint64_t begin = c * m_sampleCount / columnCount;
        const std::uint64_t end = (c + 1) * m_sampleCount / columnCount;
        std::uint64_t first = std::min(binCount, firstCentredAtOrAfter(begin));
        std::uint64_t last =
            c + 1 == columnCount ? binCount : std::min(binCount, firstCentredAtOrAfter(end));
        if (first >= last) {
            first = std::min(binCount - 1, (begin + end) / 2 / width);
            last = first + 1;
        }
        columns.push_back(Combine(first, last));
    }
    return columns;
}

std::vector<WaveformColumn> WaveformEnvelope::Bins() const {
    std::vector<WaveformColumn> bins;
    bins.reserve(m_bins.size());
    for (std::uint64_t b = 0; b < m_bins.size(); ++b) bins.push_back(Combine(b, b + 1));
    return bins;
}

WaveformColumn WaveformEnvelope::Combine(std::uint64_t first, std::uint64_t last) const {
    std::int16_t lo = INT16_MAX;
    std::int16_t hi = INT16_MIN;
    double squares = 0.0;
    std::uint64_t count = 0;
    for (std::uint64_t b = first; b < last; ++b) {
        lo = std::min(lo, m_bins[b].min);
        hi = std::max(hi, m_bins[b].max);
        squares += m_bins[b].sumSquares;
        count += m_bins[b].count;
    }
    return WaveformColumn{
        static_cast<float>(lo / kFullScale), static_cast<float>(hi / kFullScale),
        static_cast<float>(std::sqrt(squares / static_cast<double>(count)) / kFullScale)};
}
