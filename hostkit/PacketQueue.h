// The bounded hand-over between the decoding thread and the source pin's delivering thread:
// the decoder waits only when the queue is full, the pin only when it is empty, so decoding
// the next packets overlaps the analysis of the current one. Each side, once it waits, is
// woken only when there is half a queue to do (room for half a queue, half a queue of
// packets, or the end), not for every packet: two wake-ups per half queue instead of two
// per packet.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

#include "PacketCutter.h"

class PacketQueue {
  public:
    // Holds at most `capacitySamples` samples (and always at least one packet).
    explicit PacketQueue(size_t capacitySamples);

    // Producer: waits for room; false once the consumer has cancelled.
    bool Push(AudioPacket&& packet);
    // Producer: no more packets will come.
    void Finish();

    enum class PopResult { Packet, End, Cancelled };
    // Consumer: waits for a packet, the end of the stream or a cancellation.
    PopResult Pop(AudioPacket& packet);
    // Either side: wakes everyone; later pushes and pops fail.
    void Cancel();

    // Waits until the producer has pushed `frames` frames in all or finished; returns the
    // frames pushed so far.
    int64_t WaitForFrames(int64_t frames);

  private:
    bool HalfFull() const { return m_samplesHeld >= m_capacity / 2; }

    std::mutex m_mutex;
    std::condition_variable m_room;      // the producer waits here
    std::condition_variable m_arrivals;  // the consumer and WaitForFrames wait here
    bool m_producerWaiting = false;
    int m_consumersWaiting = 0;
    int m_framesWaiting = 0;
    std::deque<AudioPacket> m_packets;
    size_t m_capacity;
    size_t m_samplesHeld = 0;
    int64_t m_framesPushed = 0;
    bool m_finished = false;
    bool m_cancelled = false;
};
