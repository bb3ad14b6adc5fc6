// The decoding thread of one song: reads the stream, lets an observer see every decoded
// chunk (for the waveform picture), cuts packets and queues them for the source pin.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "PacketQueue.h"
#include "PcmStream.h"

class DecodingPump {
  public:
    using Observer = std::function<void(std::span<const int16_t> interleaved, int channels)>;

    // Once `cancel` is set the thread stops reading and cancels the queue, so that a song cut
    // short is never delivered as if it had ended.
    DecodingPump(std::unique_ptr<PcmStream> stream, int packetFrames, Observer observer = {},
                 const std::atomic<bool>* cancel = nullptr);
    // Cancels the queue and waits for the thread.
    ~DecodingPump();
    DecodingPump(const DecodingPump&) = delete;
    DecodingPump& operator=(const DecodingPump&) = delete;

    void Start();
    // Waits for the thread to end (after the stream's end or a cancellation).
    void Join();

    PacketQueue& Queue() { return m_queue; }
    PcmFormat Format() const { return m_format; }
    PcmOrigin Origin() const { return m_origin; }
    // What the stream reported on the way; complete once the thread has ended.
    std::vector<std::string> Warnings() const { return m_warnings; }

  private:
    void Run();

    std::unique_ptr<PcmStream> m_stream;
    PcmFormat m_format;
    PcmOrigin m_origin;
    int m_packetFrames;
    Observer m_observer;
    const std::atomic<bool>* m_cancel;
    PacketQueue m_queue;
    std::vector<std::string> m_warnings;
    std::thread m_thread;
};
