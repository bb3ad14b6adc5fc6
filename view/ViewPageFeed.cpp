#include "view/ViewPageFeed.h"

#include "waveform/MonoMix.h"

ViewPageFeed::ViewPageFeed(int sampleRate) : m_level(sampleRate) {}

void ViewPageFeed::Feed(std::span<const std::int16_t> interleaved, int channels) {
    m_level.Feed(interleaved, channels);
    m_envelope.Feed(MonoMix(interleaved, channels, m_mono));
}

void ViewPageFeed::Finish(const MusicAnalysisData& data, double songSeconds,
                          const MarkerChoice& choice, ViewSong& song) const {
    song.peaks = ViewPeaks(m_envelope, songSeconds);
    song.markers = ChooseViewMarkers(data, songSeconds, choice, &m_level);
}
