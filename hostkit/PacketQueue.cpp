#include "PacketQueue.h"

PacketQueue::PacketQueue(size_t capacitySamples) : m_capacity(capacitySamples) {}

bool PacketQueue::Push(AudioPacket&& packet) {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] {
        return m_cancelled || m_packets.empty() ||
               m_samplesHeld + packet.samples.size() <= m_capacity;
    });
    if (m_cancelled) return false;
    m_samplesHeld += packet.samples.size();
    m_framesPushed += packet.endFrame - packet.firstFrame;
    m_packets.push_back(std::move(packet));
    m_changed.notify_all();
    return true;
}

void PacketQueue::Finish() {
    std::lock_guard lock(m_mutex);
    m_finished = true;
    m_changed.notify_all();
}

PacketQueue::PopResult PacketQueue::Pop(AudioPacket& packet) {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_cancelled || m_finished || !m_packets.empty(); });
    if (m_cancelled) return PopResult::Cancelled;
    if (m_packets.empty()) return PopResult::End;
    packet = std::move(m_packets.front());
    m_packets.pop_front();
    m_samplesHeld -= packet.samples.size();
    m_changed.notify_all();
    return PopResult::Packet;
}

void PacketQueue::Cancel() {
    std::lock_guard lock(m_mutex);
    m_cancelled = true;
    m_packets.clear();
    m_samplesHeld = 0;
    m_changed.notify_all();
}

int64_t PacketQueue::WaitForFrames(int64_t frames) {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_cancelled || m_finished || m_framesPushed >= frames; });
    return m_framesPushed;
}
