/*
 * Runs one song's decoding on its own thread: Start launches Run, which reads chunks from the
 * stream, shows them to the observer and passes them through a cutter into the queue. The queue
 * ends in one of two ways, finished or cancelled, and that tells the consumer whether the song is
 * complete. The warnings are filled by the thread without a lock, so join before reading them.
 */
#include "DecodingPump.h"

#include <algorithm>

#include "PacketCutter.h"

namespace {

// Room for a little over a second of audio (so that a song's first second can be decoded
// before the graph starts) and for a few packets, whichever is more.
size_t QueueCapacity(const PcmFormat& format, int packetFrames) {
    // At 44100 Hz with 4096-frame packets this is max(48196, 16384) = 48196 frames, or 96392
    // samples in stereo.
    const size_t frames = std::max<size_t>(static_cast<size_t>(format.rate) + packetFrames,
                                           static_cast<size_t>(packetFrames) * 4);
    return frames * format.channels;
}

}  // namespace

DecodingPump::DecodingPump(std::unique_ptr<PcmStream> stream, int packetFrames, Observer observer,
                           const std::atomic<bool>* cancel)
    : m_stream(std::move(stream)),
      m_format(m_stream->Format()),
      m_origin(m_stream->Origin()),
      m_packetFrames(packetFrames),
      m_observer(std::move(observer)),
      m_cancel(cancel),
      m_queue(QueueCapacity(m_format, packetFrames)) {}

DecodingPump::~DecodingPump() {
    // Cancelling comes first so that the thread's next Push fails and its loop ends; joining alone
    // could wait for the rest of the song.
    m_queue.Cancel();
    Join();
}

void DecodingPump::Start() {
    m_thread = std::thread([this] { Run(); });
}

void DecodingPump::Join() {
    if (m_thread.joinable()) m_thread.join();
}

void DecodingPump::Run() {
    bool cancelled = false;
    PacketCutter cutter(m_format.channels, m_format.rate, m_packetFrames,
                        [&](AudioPacket&& packet) {
                            // One chunk may yield several packets: after the first refused one the
                            // others are dropped, and the read loop stops.
                            if (!cancelled) cancelled = !m_queue.Push(std::move(packet));
                        });
    std::vector<int16_t> chunk;
    try {
        bool more = true;
        while (more && !cancelled && !(m_cancel && *m_cancel)) {
            chunk.clear();
            more = m_stream->Read(chunk);
            if (m_observer && !chunk.empty()) m_observer(chunk, m_format.channels);
            cutter.Push(chunk);
        }
    } catch (const std::exception& error) {
        // What was decoded before is still worth analysing.
        m_warnings.push_back(std::string("decoding stopped early: ") + error.what());
    }
    if (m_cancel && *m_cancel) {
        m_queue.Cancel();
        return;
    }
    // Also reached after a decoding error, so the packet still being filled is delivered too.
    if (!cancelled) cutter.Finish();
    for (auto& warning : m_stream->TakeWarnings()) m_warnings.push_back(std::move(warning));
    m_queue.Finish();
}
