#include "view/ViewPageFeed.h"

#include <algorithm>
#include <cstdint>

ViewPageFeed::ViewPageFeed(int sampleRate) : m_level(sampleRate) {}

// The peaks of every channel, frame after frame: what either ear hears at its loudest, with no
// mix to make on the way. Each stretch of kStretch samples goes into the envelope as its
// lowest and highest sample, a pair in its place: the same extremes for every bin of the
// envelope, for a sixteenth of the envelope's work.
void ViewPageFeed::Feed(std::span<const std::int16_t> interleaved, int channels) {
    m_level.Feed(interleaved, channels);
    m_pairs.clear();
    std::size_t i = 0;
    // The stretch the last block left open.
    for (; m_open > 0 && m_open < kStretch && i < interleaved.size(); ++i, ++m_open) {
        m_low = std::min(m_low, interleaved[i]);
        m_high = std::max(m_high, interleaved[i]);
    }
    if (m_open == kStretch) {
        m_pairs.insert(m_pairs.end(), {m_low, m_high});
        m_open = 0;
    }
    const std::size_t whole = (interleaved.size() - i) / kStretch;
    const std::size_t before = m_pairs.size();
    m_pairs.resize(before + 2 * whole);
    StretchExtremes(interleaved.data() + i, whole, m_pairs.data() + before);
    i += whole * kStretch;
    if (i < interleaved.size()) {
        m_low = m_high = interleaved[i];
        for (m_open = 0; i < interleaved.size(); ++i, ++m_open) {
            m_low = std::min(m_low, interleaved[i]);
            m_high = std::max(m_high, interleaved[i]);
        }
    }
    m_envelope.Feed(m_pairs);
}

void ViewPageFeed::Finish(const MusicAnalysisData& data, double songSeconds,
                          const MarkerChoice& choice, ViewSong& song, const BeatGrid* grid) const {
    WaveformEnvelope envelope = m_envelope;
    if (m_open > 0) {
        const std::int16_t last[] = {m_low, m_high};
        envelope.Feed(last);
    }
    song.peaks = ViewPeaks(envelope, songSeconds);
    song.markers = ChooseViewMarkers(data, songSeconds, choice, &m_level, grid);
}
