// What a page needs of a song's sound, kept while the song is decoded so that it is never
// decoded twice: the waveform's peaks and the level the silence gate measures.
//
//   ViewPageFeed feed(format.rate);
//   feed.Feed(block, format.channels);     // every decoded block, in any sizes
//   ViewSong song;
//   feed.Finish(data, songSeconds, DefaultViewChoice(), song);  // peaks and markers
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "markers/SongLevel.h"
#include "view/StretchExtremes.h"
#include "view/ViewPage.h"
#include "waveform/WaveformEnvelope.h"

class ViewPageFeed {
  public:
    explicit ViewPageFeed(int sampleRate);

    // Interleaved 16-bit frames of `channels` channels; the page shows the peaks of them all.
    void Feed(std::span<const std::int16_t> interleaved, int channels);

    // Sets the song's peaks (ViewPeaks) and markers (ChooseViewMarkers over the level fed,
    // with the beat grid `grid` when it was fitted already).
    void Finish(const MusicAnalysisData& data, double songSeconds, const MarkerChoice& choice,
                ViewSong& song, const BeatGrid* grid = nullptr) const;

    // The level fed so far, for other markers chosen from the same sound.
    const SongLevel& Level() const { return m_level; }

  private:
    static constexpr std::size_t kStretch = kPageStretch;  // samples a pair stands for

    WaveformEnvelope m_envelope{WaveformEnvelope::kPageBinCapacity};
    SongLevel m_level;
    std::vector<std::int16_t> m_pairs;  // this block's stretches, lowest then highest
    std::size_t m_open = 0;             // samples of the stretch left open, and its extremes
    std::int16_t m_low = 0;
    std::int16_t m_high = 0;
};
