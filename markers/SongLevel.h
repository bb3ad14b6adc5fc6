// The song's level over time, kept while it is decoded, for the silence gate: a hint where
// the song is near-silent carries a full strength all the same (strengths are relative to
// the song's strongest hint), so the gate measures the sound around each hint itself.
//
//   SongLevel level(rate);
//   level.Feed(pcm, channels);            // as the decoder goes, in chunks of any size
//   if (level.LevelDbfs(hint) < -60) ...;  // the RMS around the hint, in dBFS
#pragma once

#include <cstdint>
#include <span>
#include <vector>

class SongLevel {
  public:
    static constexpr double kBlockSeconds = 0.01;
    // The window measured around a hint: from 100 ms before to 100 ms after it, wide enough
    // for the hit a hint marks (a hint sits on the peak of an envelope smoothed at 20 Hz).
    static constexpr double kHalfWindowSeconds = 0.1;
    // What a window of digital silence reads, below any level a threshold would name.
    static constexpr double kSilenceDbfs = -200.0;

    explicit SongLevel(int sampleRate);

    // Interleaved 16-bit frames of `channels` channels (the same for the whole stream); the
    // result does not depend on how the stream is cut into chunks.
    void Feed(std::span<const int16_t> interleaved, int channels);

    // The RMS over every channel of the window around `seconds`, in dB relative to full
    // scale (a square wave at full scale reads 0, a full-scale sine -3). kSilenceDbfs for
    // silence or a window outside the song.
    double LevelDbfs(double seconds) const;

    int SampleRate() const { return m_rate; }
    double Seconds() const;

  private:
    // The sum of squares of a block of `m_blockFrames` frames, kept as a float (a tenth of the
    // memory of the song's own samples at 441 stereo frames per block: 400 bytes a second).
    int m_rate;
    int64_t m_blockFrames;
    int m_channels = 0;
    int64_t m_current = 0;  // the squares of the block being filled, in 16-bit units
    int64_t m_framesInBlock = 0;
    std::vector<float> m_blocks;  // the blocks filled
};
