// One song's audio stream decoded on several threads at once. The packets are cut into
// segments; each segment is decoded by a decoder of its own that starts a few packets early
// (the pre-roll, dropped) and goes on a few packets past its end (the overlap). Before a
// segment's PCM is delivered, the start of it is compared with the overlap its predecessor
// decoded from further back: only when the two are identical are its samples taken as the ones
// decoding on one thread gives. Anything else (a difference, a change of format, an error) is
// reported as a divergence, and the caller goes on on one thread from the frames delivered.
//
// Only a few segments are held at a time, so that the PCM waiting for the reader stays
// bounded however long the song is.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "SampleConverter.h"
#include "SplitOptions.h"

// Packets of the audio stream: how many each segment owns, decodes before and after.
struct SegmentLayout {
    int64_t packets = 0;
    int64_t preroll = 0;
    int64_t overlap = 0;
};

class SplitDecoding {
  public:
    enum class Step { Delivered, Ended, Diverged };

    // `url` is opened anew (its packets are those one decoding of it reads); `parameters`,
    // `decoder` and `timeBase` are those of the stream `streamIndex`; every frame must have
    // the shape `reference` and is converted to `out`. Throws std::system_error when not one
    // worker thread can be started.
    SplitDecoding(std::string url, int streamIndex, const AVCodecParameters& parameters,
                  const AVCodec* decoder, AVRational timeBase, FrameShape reference, PcmFormat out,
                  SegmentLayout layout, const SplitOptions& options,
                  const std::atomic<bool>* cancel);
    ~SplitDecoding();
    SplitDecoding(const SplitDecoding&) = delete;
    SplitDecoding& operator=(const SplitDecoding&) = delete;

    // Appends the next proven samples; Ended once the stream (or the reading, when
    // cancelled) has ended, Diverged when the rest must be decoded on one thread.
    Step Read(std::vector<int16_t>& interleaved);

    int64_t FramesDelivered() const { return m_framesDelivered; }
    // Damaged packets among those delivered, and read errors; complete once Read() has ended.
    int CorruptPackets() const { return m_corrupt; }
    std::vector<std::string> TakeWarnings();
    int64_t BoundariesProven() const { return m_proven; }

  private:
    struct Segment;
    struct Claim;
    void Work();
    bool ClaimNext(Claim& claim);
    void ReadPackets(int64_t until);
    void Decode(Claim& claim, Segment& segment);
    void OpenDemuxer();
    bool Stopping() const;

    const std::string m_url;
    const int m_streamIndex;
    AVCodecParameters* m_parameters = nullptr;
    const AVCodec* m_decoder;
    const AVRational m_timeBase;
    const FrameShape m_reference;
    const PcmFormat m_out;
    const SegmentLayout m_layout;
    const SplitOptions m_options;
    const std::atomic<bool>* m_cancel;
    const size_t m_window;  // segments held at once

    // The demuxer, used by one claiming worker at a time: segments are claimed in order.
    std::mutex m_demuxMutex;
    AVFormatContext* m_format = nullptr;
    bool m_demuxerFailed = false;
    std::deque<AVPacket*> m_history;  // the packets read that a later segment still needs
    int64_t m_historyFirst = 0;       // the packet index of m_history.front()
    int64_t m_packetsRead = 0;
    bool m_endOfPackets = false;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;   // workers: a segment may be claimed, or stop
    std::condition_variable m_ready;  // the reader: a segment has news
    std::map<int64_t, std::shared_ptr<Segment>> m_segments;
    int64_t m_nextClaim = 0;
    bool m_claimsEnded = false;
    int64_t m_current = 0;  // the segment being read
    bool m_currentProven = false;
    std::vector<int16_t> m_previousOverlap;
    bool m_stop = false;
    int64_t m_framesDelivered = 0;
    int m_corrupt = 0;
    int64_t m_proven = 0;
    std::string m_readError;  // why reading the packets stopped early
    std::vector<std::thread> m_threads;
};
