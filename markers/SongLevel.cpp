#include "markers/SongLevel.h"

#include <algorithm>
#include <cmath>

SongLevel::SongLevel(int sampleRate)
    : m_rate(std::max(sampleRate, 1)),
      m_blockFrames(std::max<int64_t>(1, std::llround(m_rate * kBlockSeconds))) {}

void SongLevel::Feed(std::span<const int16_t> interleaved, int channels) {
    if (channels < 1) return;
    const size_t frames = interleaved.size() / static_cast<size_t>(channels);
    for (size_t f = 0; f < frames; ++f) {
        if (m_blocks.empty() || m_framesInBlock == m_blockFrames) {
            m_blocks.emplace_back();
            m_framesInBlock = 0;
        }
        Block& block = m_blocks.back();
        for (int c = 0; c < channels; ++c) {
            const double sample = interleaved[f * channels + c] / 32768.0;
            block.sumSquares += sample * sample;
        }
        block.samples += static_cast<uint64_t>(channels);
        ++m_framesInBlock;
    }
}

double SongLevel::Seconds() const {
    if (m_blocks.empty()) return 0;
    return static_cast<double>((m_blocks.size() - 1) * m_blockFrames + m_framesInBlock) / m_rate;
}

double SongLevel::LevelDbfs(double seconds) const {
    if (!std::isfinite(seconds)) return kSilenceDbfs;
    const double blocksPerSecond = static_cast<double>(m_rate) / m_blockFrames;
    const double first = std::floor((seconds - kHalfWindowSeconds) * blocksPerSecond);
    const double last = std::ceil((seconds + kHalfWindowSeconds) * blocksPerSecond);
    const double count = static_cast<double>(m_blocks.size());
    double sum = 0;
    uint64_t samples = 0;
    for (double b = std::max(first, 0.0); b < std::min(last, count); ++b) {
        const Block& block = m_blocks[static_cast<size_t>(b)];
        sum += block.sumSquares;
        samples += block.samples;
    }
    if (samples == 0 || sum <= 0) return kSilenceDbfs;
    return std::max(kSilenceDbfs, 10.0 * std::log10(sum / samples));
}
