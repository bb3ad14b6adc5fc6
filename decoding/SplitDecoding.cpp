/*
 * Decodes one audio stream on several worker threads and hands the PCM to one reader in stream
 * order. Each worker loops: it claims a segment, copying its packets out of the one shared
 * demuxer, then decodes it with a codec and converter of its own. Decoded pieces are queued in the
 * segment under m_mutex, and Read() takes them once the segment's start equals what its
 * predecessor decoded past its end. Finishing a segment moves the claim window on and wakes a
 * waiting worker. Where both locks are held, m_demuxMutex is taken before m_mutex.
 */
#include "SplitDecoding.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <system_error>
#include <utility>

namespace {

// Delivered in pieces of about this many samples, so that the reader sees the first of a
// segment while the rest is still being decoded. A piece is given room for the frame that
// fills it (an MP3 frame is 2304 samples, a Vorbis one at most 8192), so that it is never
// reallocated to twice its size.
constexpr size_t kChunkSamples = 32768;
constexpr size_t kChunkRoom = kChunkSamples + 8192;

// FFmpeg polls this during blocking I/O and aborts the call when it returns non-zero. A null flag
// means that the reading cannot be cancelled.
int IsCancelled(void* cancel) {
    return cancel && static_cast<const std::atomic<bool>*>(cancel)->load() ? 1 : 0;
}

struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct CodecDeleter {
    void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};

// A packet whose data and side data belong to it alone: no buffer is shared between the
// threads, so none is released by one thread while another reads it.
AVPacket* OwnCopy(const AVPacket& packet) {
    AVPacket* copy = av_packet_alloc();
    // The props carry timestamps, flags and side data, which the decoder needs as much as the
    // payload. av_new_packet also adds the zeroed padding that decoders may read past the end.
    if (!copy || av_new_packet(copy, packet.size) < 0 || av_packet_copy_props(copy, &packet) < 0) {
        av_packet_free(&copy);
        throw std::bad_alloc();
    }
    if (packet.size > 0) std::memcpy(copy->data, packet.data, static_cast<size_t>(packet.size));
    return copy;
}

}  // namespace

// Shared by one worker and the reader. The chunks and flags are guarded by m_mutex; `head` is
// filled without the lock and may be read only after headReady, `overlap` and `corrupt` only after
// done. It is held by shared_ptr because the reader may drop it from the map while the worker
// still refers to it.
struct SplitDecoding::Segment {
    std::deque<std::vector<int16_t>> chunks;  // own samples not yet read
    std::vector<int16_t> head;     // the samples of its first overlap's worth of own packets
    std::vector<int16_t> overlap;  // the samples of the packets after its own
    bool headReady = false;
    bool done = false;
    bool failed = false;  // what it delivered is good; nothing after it is
    bool last = false;
    int corrupt = 0;
};

// A segment's packets: [first, ownBegin) pre-roll, [ownBegin, ownEnd) its own, the rest
// overlap.
struct SplitDecoding::Claim {
    int64_t index = 0;
    int64_t first = 0;
    int64_t ownBegin = 0;
    int64_t ownEnd = 0;
    bool last = false;  // the stream's packets end within its own; it drains the decoder
    std::vector<AVPacket*> packets;
    std::shared_ptr<Segment> segment;

    // Decode() frees packets as it goes, which leaves null pointers that av_packet_free ignores;
    // this releases the rest after an early return or an exception.
    ~Claim() {
        for (AVPacket*& packet : packets) av_packet_free(&packet);
    }
};

SplitDecoding::SplitDecoding(std::string url, int streamIndex, const AVCodecParameters& parameters,
                             const AVCodec* decoder, AVRational timeBase, FrameShape reference,
                             PcmFormat out, SegmentLayout layout, const SplitOptions& options,
                             const std::atomic<bool>* cancel)
    : m_url(std::move(url)),
      m_streamIndex(streamIndex),
      m_decoder(decoder),
      m_timeBase(timeBase),
      m_reference(reference),
      m_out(out),
      m_layout(layout),
      m_options(options),
      m_cancel(cancel),
      m_window(static_cast<size_t>(options.threads) + 1) {
    // A copy of its own, since the workers read it for as long as they run. Workers start inside
    // the loop below, so whatever they use must be set before it.
    m_parameters = avcodec_parameters_alloc();
    if (!m_parameters || avcodec_parameters_copy(m_parameters, &parameters) < 0)
        throw std::bad_alloc();
    for (int i = 0; i < options.threads; ++i) {
        try {
            auto work = [this] { Work(); };
            m_threads.push_back(options.startThread ? options.startThread(work)
                                                    : std::thread(work));
        } catch (const std::system_error&) {
            break;  // no thread to give: the workers there are claim every segment
        }
    }
    if (m_threads.empty()) {
        // The destructor does not run when a constructor throws, so the raw pointer is freed here.
        avcodec_parameters_free(&m_parameters);
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                "no thread for split decoding");
    }
}

SplitDecoding::~SplitDecoding() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    // The workers use the demuxer, the packet history and the parameters, so these are freed only
    // after the join. A worker notices m_stop between two packets or while waiting to claim; a
    // blocking read is interrupted by the cancel flag alone.
    for (auto& thread : m_threads) thread.join();
    for (AVPacket*& packet : m_history) av_packet_free(&packet);
    avformat_close_input(&m_format);
    avcodec_parameters_free(&m_parameters);
}

// Takes m_mutex, which is not recursive, so it must not be called with that lock held.
bool SplitDecoding::Stopping() const {
    if (m_cancel && *m_cancel) return true;
    std::lock_guard lock(m_mutex);
    return m_stop;
}

void SplitDecoding::Work() {
    while (true) {
        Claim claim;
        try {
            if (!ClaimNext(claim)) return;
            Decode(claim, *claim.segment);
        } catch (...) {
            if (!claim.segment) return;
        }
        std::lock_guard lock(m_mutex);
        if (!claim.segment->done) claim.segment->failed = true;
        claim.segment->done = true;
        m_ready.notify_all();
    }
}

void SplitDecoding::OpenDemuxer() {
    // Assumed failed until the last line, so that each early return leaves the mark and later
    // claims do not try to open the input again.
    m_demuxerFailed = true;
    m_format = avformat_alloc_context();
    if (!m_format) return;
    // Set before opening, so that a cancel can also interrupt the opening itself.
    m_format->interrupt_callback = {&IsCancelled, const_cast<std::atomic<bool>*>(m_cancel)};
    if (avformat_open_input(&m_format, m_url.c_str(), nullptr, nullptr) < 0) {
        m_format = nullptr;
        return;
    }
    avformat_find_stream_info(m_format, nullptr);
    if (m_streamIndex >= static_cast<int>(m_format->nb_streams)) return;
    // Lets the demuxer skip the other streams. ReadPackets() still checks the index of each packet
    // it gets.
    for (unsigned i = 0; i < m_format->nb_streams; ++i)
        if (static_cast<int>(i) != m_streamIndex) m_format->streams[i]->discard = AVDISCARD_ALL;
    m_demuxerFailed = false;
}

// Reads the stream's packets up to index `until` (exclusive) or its end.
void SplitDecoding::ReadPackets(int64_t until) {
    AVPacket* packet = nullptr;
    while (!m_endOfPackets && m_packetsRead < until) {
        if (!packet && !(packet = av_packet_alloc())) throw std::bad_alloc();
        const int rc = av_read_frame(m_format, packet);
        if (rc < 0) {
            // AVERROR_EXIT is what an interrupted read returns, so a cancelled reading leaves no
            // warning.
            if (rc != AVERROR_EOF && rc != AVERROR_EXIT) {
                char text[AV_ERROR_MAX_STRING_SIZE] = {};
                av_strerror(rc, text, sizeof text);
                std::lock_guard lock(m_mutex);
                m_readError = text;
            }
            m_endOfPackets = true;
            break;
        }
        if (packet->stream_index != m_streamIndex) {
            av_packet_unref(packet);
            continue;
        }
        // The history takes the packet over; the null left behind makes the next round allocate a
        // new one.
        m_history.push_back(std::exchange(packet, nullptr));
        ++m_packetsRead;
    }
    av_packet_free(&packet);
}

bool SplitDecoding::ClaimNext(Claim& claim) {
    // Held for the whole claim, the wait included, so that indexes are given out and packets read
    // in the same order. Other workers queue here meanwhile.
    std::lock_guard demux(m_demuxMutex);
    {
        std::unique_lock lock(m_mutex);
        // The window is one more than the threads asked for. With 3 threads it is 4: while segment
        // 0 is being read, segments 0 to 3 can be claimed, and segment 4 waits until m_current is
        // 1.
        m_wake.wait(lock, [&] {
            return m_stop || m_claimsEnded || m_nextClaim < m_current + int64_t(m_window);
        });
        if (m_stop || m_claimsEnded) return false;
        claim.index = m_nextClaim++;
        claim.segment = std::make_shared<Segment>();
        // The first segment starts where decoding on one thread starts: nothing to prove.
        claim.segment->headReady = claim.index == 0;
        m_segments[claim.index] = claim.segment;
    }
    if (!m_format && !m_demuxerFailed) OpenDemuxer();
    if (m_demuxerFailed) throw std::runtime_error("the stream could not be opened again");

    // With 300 packets a segment, 10 of pre-roll and 5 of overlap, claim 2 owns [600, 900), starts
    // decoding at 590 and reads up to 905. Afterwards the history is dropped up to 890, where
    // claim 3 begins.
    claim.ownBegin = claim.index * m_layout.packets;
    claim.ownEnd = claim.ownBegin + m_layout.packets;
    claim.first = std::max<int64_t>(0, claim.ownBegin - m_layout.preroll);
    ReadPackets(claim.ownEnd + m_layout.overlap);
    const int64_t end = std::min(m_packetsRead, claim.ownEnd + m_layout.overlap);
    for (int64_t i = claim.first; i < end; ++i)
        claim.packets.push_back(OwnCopy(*m_history[static_cast<size_t>(i - m_historyFirst)]));
    // The next segment starts its pre-roll before this one's end.
    while (!m_history.empty() && m_historyFirst < claim.ownEnd - m_layout.preroll) {
        av_packet_free(&m_history.front());
        m_history.pop_front();
        ++m_historyFirst;
    }
    // In that example a stream of 880 packets makes claim 2 the last. With 903 packets it is not:
    // 900 to 902 are its overlap and become the only packets claim 3 owns.
    claim.last = m_endOfPackets && m_packetsRead <= claim.ownEnd;
    if (claim.last || claim.ownBegin >= m_packetsRead) {
        std::lock_guard lock(m_mutex);
        m_claimsEnded = true;
        claim.segment->last = true;
    }
    return true;
}

// Runs without m_mutex apart from short sections that publish results. A frame is assigned to
// pre-roll, own or overlap by the packet after which the decoder gave it out, not by its
// timestamp, so a decoder's delay shifts both sides of a boundary alike.
void SplitDecoding::Decode(Claim& claim, Segment& segment) {
    std::unique_ptr<AVCodecContext, CodecDeleter> codec(avcodec_alloc_context3(m_decoder));
    std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
    if (!codec || !frame) throw std::bad_alloc();
    if (avcodec_parameters_to_context(codec.get(), m_parameters) < 0)
        throw std::runtime_error("no decoder parameters");
    codec->pkt_timebase = m_timeBase;
    if (avcodec_open2(codec.get(), m_decoder, nullptr) < 0) throw std::runtime_error("no decoder");

    SwrContext* converter = nullptr;
    AVChannelLayout inLayout{};
    // Holds references, so it frees whatever converter and layout exist on leaving, also when an
    // exception is thrown.
    struct Release {
        SwrContext*& converter;
        AVChannelLayout& layout;
        ~Release() {
            swr_free(&converter);
            av_channel_layout_uninit(&layout);
        }
    } release{converter, inLayout};

    const bool proveHead = claim.index > 0;
    const int64_t headEnd = claim.ownBegin + m_layout.overlap;
    std::vector<int16_t> pcm;
    std::vector<int16_t> scratch;
    bool failed = false;

    pcm.reserve(kChunkRoom);
    auto publish = [&](bool headDone) {
        {
            std::lock_guard lock(m_mutex);
            // The exchange leaves `pcm` without storage; the new room is reserved after the lock
            // is released, so that the allocation holds nobody up.
            if (!pcm.empty()) segment.chunks.push_back(std::exchange(pcm, {}));
            if (headDone) segment.headReady = true;
            m_ready.notify_all();
        }
        pcm.reserve(kChunkRoom);
    };
    // Takes every frame the decoder has for packet `index` (the stream's end: -1).
    auto receive = [&](int64_t index) {
        // Draining happens only in the last segment, whose own packets are the stream's final
        // ones, so what it yields counts as own.
        const bool own = index < 0 || (index >= claim.ownBegin && index < claim.ownEnd);
        while (true) {
            const int rc = avcodec_receive_frame(codec.get(), frame.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
            if (rc < 0) {
                if (own) ++segment.corrupt;
                return;
            }
            if (own && (frame->decode_error_flags != 0 || (frame->flags & AV_FRAME_FLAG_CORRUPT)))
                ++segment.corrupt;
            if (frame->nb_samples <= 0) {
                av_frame_unref(frame.get());
                continue;
            }
            // Checked in pre-roll and overlap too. Own samples converted before the change are
            // still published, and Read() reports the divergence after them.
            if (!(FrameShape::Of(*frame) == m_reference)) {
                failed = true;
                return;
            }
            if (!converter) OpenSampleConverter(&converter, inLayout, *frame, m_out);
            std::vector<int16_t>& target = own                      ? pcm
                                           : index < claim.ownBegin ? scratch
                                                                    : segment.overlap;
            const size_t before = target.size();
            const int produced = ConvertFrame(converter, frame.get(), m_out.channels, target);
            av_frame_unref(frame.get());
            if (produced < 0) {
                if (own) ++segment.corrupt;
                continue;
            }
            // Frames from draining stay out of the head, because the predecessor's decoder was not
            // drained after its overlap and has no counterpart to them.
            if (own && proveHead && index >= 0 && index < headEnd)
                segment.head.insert(segment.head.end(), target.begin() + long(before),
                                    target.end());
            scratch.clear();
        }
    };

    for (size_t p = 0; p < claim.packets.size() && !failed; ++p) {
        if (Stopping()) return;
        const int64_t index = claim.first + static_cast<int64_t>(p);
        const int sent = avcodec_send_packet(codec.get(), claim.packets[p]);
        if (sent < 0 && sent != AVERROR(EAGAIN) && index >= claim.ownBegin && index < claim.ownEnd)
            ++segment.corrupt;
        receive(index);
        av_packet_free(&claim.packets[p]);
        // With ownBegin 600 and an overlap of 5 the head is complete after packet 604. Publishing
        // at once lets the reader compare and start delivering while the rest is still being
        // decoded.
        const bool headDone = proveHead && index + 1 == headEnd;
        if (pcm.size() >= kChunkSamples || headDone) publish(headDone);
    }
    if (claim.last && !failed) {
        // A null packet switches the decoder to draining, which releases the frames it has held
        // back.
        avcodec_send_packet(codec.get(), nullptr);
        receive(-1);
    }
    std::lock_guard lock(m_mutex);
    if (!pcm.empty()) segment.chunks.push_back(std::move(pcm));
    // A final segment with fewer own packets than the overlap never reaches headEnd, so its head
    // is declared complete here.
    segment.headReady = true;
    segment.failed = failed;
    segment.done = true;
    m_ready.notify_all();
}

// Returns at most one chunk per call, looping over segment boundaries until there is one. All
// waits are limited to 100 ms because setting the cancel flag does not notify m_ready.
SplitDecoding::Step SplitDecoding::Read(std::vector<int16_t>& interleaved) {
    std::unique_lock lock(m_mutex);
    while (true) {
        if (m_cancel && *m_cancel) return Step::Ended;
        const auto found = m_segments.find(m_current);
        if (found == m_segments.end()) {
            if (m_claimsEnded && m_current >= m_nextClaim) return Step::Ended;
            m_ready.wait_for(lock, std::chrono::milliseconds(100));
            continue;
        }
        Segment& segment = *found->second;
        if (!m_currentProven) {
            if (!segment.headReady) {
                m_ready.wait_for(lock, std::chrono::milliseconds(100));
                continue;
            }
            if (m_current > 0) {
                // Two empty vectors would compare equal without proving anything, so an empty head
                // counts as a divergence.
                if (segment.head.empty() || segment.head != m_previousOverlap)
                    return Step::Diverged;
                ++m_proven;
            }
            m_currentProven = true;
        }
        if (!segment.chunks.empty()) {
            std::vector<int16_t> chunk = std::move(segment.chunks.front());
            segment.chunks.pop_front();
            // The chunk has been moved out, so the copying needs no lock and workers can publish
            // meanwhile.
            lock.unlock();
            interleaved.insert(interleaved.end(), chunk.begin(), chunk.end());
            m_framesDelivered += static_cast<int64_t>(chunk.size()) / m_out.channels;
            return Step::Delivered;
        }
        if (!segment.done) {
            m_ready.wait_for(lock, std::chrono::milliseconds(100));
            continue;
        }
        if (segment.failed) return Step::Diverged;
        // Added once a segment has been read to its end, so damage in one that diverged is not
        // counted.
        m_corrupt += segment.corrupt;
        if (segment.last) {
            m_segments.erase(found);
            // With the segment erased and claims ended, further calls find nothing and return
            // Ended again.
            m_current = m_nextClaim;
            return Step::Ended;
        }
        m_previousOverlap = std::move(segment.overlap);
        // Called with m_mutex held: the hook must not call Read() or TakeWarnings() on this
        // object, which would deadlock.
        if (m_options.inspectOverlap) m_options.inspectOverlap(m_current, m_previousOverlap);
        m_segments.erase(found);
        ++m_current;
        m_currentProven = false;
        m_wake.notify_all();
    }
}

std::vector<std::string> SplitDecoding::TakeWarnings() {
    // Not the demuxer's lock: a worker holds that while it waits for room to claim.
    std::lock_guard lock(m_mutex);
    if (m_readError.empty()) return {};
    return {"reading stopped early: " + std::exchange(m_readError, {})};
}
