#include "markers/SongLevel.h"

#include <algorithm>
#include <cmath>

SongLevel::SongLevel(int sampleRate)
    : m_rate(std::max(sampleRate, 1)),
      m_blockFrames(std::max<int64_t>(1, std::llround(m_rate * kBlockSeconds))) {}

void SongLevel::Feed(std::span<const int16_t> interleaved, int channels) {
    if (channels < 1 || (m_channels != 0 && channels != m_channels)) return;
    m_channels = channels;
    const size_t frames = interleaved.size() / static_cast<size_t>(channels);
    for (size_t f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            const double sample = interleaved[f * channels + c] / 32768.0;
            m_current += sample * sample;
        }
        if (++m_framesInBlock == m_blockFrames) {
            m_blocks.push_back(static_cast<float>(m_current));
            m_current = 0;
            m_framesInBlock = 0;
        }
    }
}

double SongLevel::Seconds() const {
    return static_cast<double>(static_cast<int64_t>(m_blocks.size()) * m_blockFrames +
                               m_framesInBlock) /
           m_rate;
}

double SongLevel::LevelDbfs(double seconds) const {
    if (!std::isfinite(seconds) || m_channels == 0) return kSilenceDbfs;
    const double blocksPerSecond = static_cast<double>(m_rate) / m_blockFrames;
    const double first =
        std::max(0.0, std::floor((seconds - kHalfWindowSeconds) * blocksPerSecond));
    const double last = std::ceil((seconds + kHalfWindowSeconds) * blocksPerSecond);
    const double filled = static_cast<double>(m_blocks.size());
    double sum = 0;
    int64_t frames = 0;
    for (double b = first; b < std::min(last, filled); ++b) {
        sum += m_blocks[static_cast<size_t>(b)];
        frames += m_blockFrames;
    }
    // The block still being filled, when the window reaches it.
    if (m_framesInBlock > 0 && first <= filled && filled < last) {
        sum += m_current;
        frames += m_framesInBlock;
    }
    if (frames == 0 || sum <= 0) return kSilenceDbfs;
    return std::max(kSilenceDbfs,
                    10.0 * std::log10(sum / (static_cast<double>(frames) * m_channels)));
}
