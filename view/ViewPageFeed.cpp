#include "view/ViewPageFeed.h"

ViewPageFeed::ViewPageFeed(int sampleRate) : m_level(sampleRate) {}

void ViewPageFeed::Feed(std::span<const std::int16_t> interleaved, int channels) {
    m_level.Feed(interleaved, channels);
    // The peaks of every channel, frame after frame: what either ear hears at its loudest, and
    // no mix to make on the way.
    (void)channels;
    m_envelope.Feed(interleaved);
}

void ViewPageFeed::Finish(const MusicAnalysisData& data, double songSeconds,
                          const MarkerChoice& choice, ViewSong& song) const {
    song.peaks = ViewPeaks(m_envelope, songSeconds);
    song.markers = ChooseViewMarkers(data, songSeconds, choice, &m_level);
}
