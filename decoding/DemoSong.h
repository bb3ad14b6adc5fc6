// A generated song to analyse without a file: drum-like bursts (a low thump under a burst
// of decaying noise) on every beat, hi-hat-like high clicks between the beats, over a
// quieter two-note tone. Deterministic: the same parameters give the same samples.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "PcmStream.h"

struct DemoSongParams {
    double durationSeconds = 30.0;
    double bpm = 120.0;
    int rate = 44100;
    int channels = 2;
    uint32_t seed = 0x7A51u;
};

class DemoSong {
  public:
    explicit DemoSong(const DemoSongParams& params = {});

    int64_t TotalFrames() const { return m_totalFrames; }
    // Fills `interleaved` with the next whole frames; returns the number of frames written
    // (0 once the song is over).
    size_t Generate(std::span<int16_t> interleaved);

  private:
    double NextNoise();

    DemoSongParams m_params;
    int64_t m_totalFrames;
    int64_t m_frame = 0;
    uint32_t m_noiseState;
    double m_previousNoise = 0.0;
    double m_lowNoise = 0.0;
    double m_thumpPhase = 0.0;
};

// The whole song at once, interleaved.
std::vector<int16_t> GenerateDemoSong(const DemoSongParams& params = {});

// The demo song as a stream for the source filter.
class DemoSongStream : public PcmStream {
  public:
    explicit DemoSongStream(const DemoSongParams& params = {});
    PcmFormat Format() const override;
    PcmOrigin Origin() const override;
    bool Read(std::vector<int16_t>& interleaved) override;

  private:
    DemoSongParams m_params;
    DemoSong m_song;
};
