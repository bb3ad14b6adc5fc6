/*
 * Measures the level around any moment of a song whose samples arrive in pieces. Feed gathers sums
 * of squares into blocks of equal length, and LevelDbfs averages the blocks its window touches,
 * including the one still filling.
 */
#include "markers/SongLevel.h"

#include <algorithm>
#include <cmath>

#include "waveform/SumOfSquares.h"

namespace {
constexpr double kFullScaleSquared = 32768.0 * 32768.0;
}

SongLevel::SongLevel(int sampleRate)
    : m_rate(std::max(sampleRate, 1)),
      m_blockFrames(std::max<int64_t>(1, std::llround(m_rate * kBlockSeconds))) {}

// The squares are summed exactly in integers, a block's stretch at a time, and each filled
// block keeps its sum in full-scale units.
void SongLevel::Feed(std::span<const int16_t> interleaved, int channels) {
    // The first accepted call fixes the channel count; later calls with another count are ignored
    // whole.
    if (channels < 1 || (m_channels != 0 && channels != m_channels)) return;
    m_channels = channels;
    const size_t frames = interleaved.size() / static_cast<size_t>(channels);
    for (size_t f = 0; f < frames;) {
        // Stopping at the block's end keeps block borders independent of how the caller splits the
        // samples.
        const size_t take =
            std::min<size_t>(frames - f, static_cast<size_t>(m_blockFrames - m_framesInBlock));
        const int16_t* samples = interleaved.data() + f * static_cast<size_t>(channels);
        m_current += SumOfSquares(samples, take * static_cast<size_t>(channels));
        m_framesInBlock += static_cast<int64_t>(take);
        f += take;
        if (m_framesInBlock == m_blockFrames) {
            m_blocks.push_back(static_cast<float>(m_current / kFullScaleSquared));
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
    // Rounding outwards takes in whole blocks, and frames counts only those present, so the song's
    // ends are not averaged with silence.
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
        sum += m_current / kFullScaleSquared;
        frames += m_framesInBlock;
    }
    if (frames == 0 || sum <= 0) return kSilenceDbfs;
    // The sum covers all channels, hence the division by both. A mean square of 0.25, half of full
    // scale, gives about -6.02 dB.
    return std::max(kSilenceDbfs,
                    10.0 * std::log10(sum / (static_cast<double>(frames) * m_channels)));
}
