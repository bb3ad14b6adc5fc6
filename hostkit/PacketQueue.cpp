/*
 * Passes packets in order from producer to consumer under one mutex, counting the samples held to
 * decide who waits. Finish lets the consumer drain what is queued before it sees the end, while
 * Cancel throws the queue away and makes both sides return at once.
 */
#include "PacketQueue.h"

PacketQueue::PacketQueue(size_t capacitySamples) : m_capacity(capacitySamples) {}

bool PacketQueue::Push(AudioPacket&& packet) {
    std::unique_lock lock(m_mutex);
    const size_t size = packet.samples.size();
    // An empty queue accepts a packet larger than the whole capacity, which could otherwise never
    // go in.
    auto fits = [&] { return m_packets.empty() || m_samplesHeld + size <= m_capacity; };
    if (!m_cancelled && !fits()) {
        // Full: let a waiting consumer start on what there is, and wait for it to take
        // half a queue.
        if (m_consumersWaiting > 0) m_arrivals.notify_all();
        m_producerWaiting = true;
        m_room.wait(lock, [&] {
            return m_cancelled || m_packets.empty() ||
                   (fits() && m_samplesHeld <= m_capacity - m_capacity / 2);
        });
        m_producerWaiting = false;
    }
    if (m_cancelled) return false;
    m_samplesHeld += size;
    m_framesPushed += packet.endFrame - packet.firstFrame;
    m_packets.push_back(std::move(packet));
    // WaitForFrames shares this condition with the consumer, so all are woken and each tests its
    // own condition.
    if ((m_consumersWaiting > 0 && HalfFull()) || m_framesWaiting > 0) m_arrivals.notify_all();
    return true;
}

void PacketQueue::Finish() {
    std::lock_guard lock(m_mutex);
    m_finished = true;
    m_arrivals.notify_all();
}

PacketQueue::PopResult PacketQueue::Pop(AudioPacket& packet) {
    std::unique_lock lock(m_mutex);
    if (!m_cancelled && !m_finished && m_packets.empty()) {
        ++m_consumersWaiting;
        // A waiting producer also ends this wait. With capacity 100, 40 held and a packet of 70 to
        // come, the queue is neither half full nor able to take the packet, and both sides would
        // sleep forever.
        m_arrivals.wait(lock, [&] {
            return m_cancelled || m_finished ||
                   (!m_packets.empty() && (HalfFull() || m_producerWaiting));
        });
        --m_consumersWaiting;
    }
    if (m_cancelled) return PopResult::Cancelled;
    if (m_packets.empty()) return PopResult::End;
    packet = std::move(m_packets.front());
    m_packets.pop_front();
    m_samplesHeld -= packet.samples.size();
    if (m_producerWaiting && m_samplesHeld <= m_capacity - m_capacity / 2) m_room.notify_one();
    return PopResult::Packet;
}

void PacketQueue::Cancel() {
    std::lock_guard lock(m_mutex);
    m_cancelled = true;
    m_packets.clear();
    m_samplesHeld = 0;
    m_room.notify_all();
    m_arrivals.notify_all();
}

int64_t PacketQueue::WaitForFrames(int64_t frames) {
    std::unique_lock lock(m_mutex);
    ++m_framesWaiting;
    m_arrivals.wait(lock, [&] { return m_cancelled || m_finished || m_framesPushed >= frames; });
    --m_framesWaiting;
    // After a finish or a cancellation this can be less than was asked for.
    return m_framesPushed;
}
