// Packet buffers handed back once the analyser is done with them, for the cutting side to
// fill again: a song's packets go round a handful of buffers instead of one allocation (and
// one clearing) each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

class PacketBufferPool {
  public:
    // Keeps at most `keep` buffers; more given back are freed.
    explicit PacketBufferPool(size_t keep) : m_keep(keep) {}

    // A buffer given back (with the size and contents it came back with), or an empty one.
    std::vector<int16_t> Take() {
        std::lock_guard lock(m_mutex);
        if (m_free.empty()) return {};
        std::vector<int16_t> buffer = std::move(m_free.back());
        m_free.pop_back();
        return buffer;
    }

    void Give(std::vector<int16_t>&& buffer) {
        if (buffer.capacity() == 0) return;
        std::lock_guard lock(m_mutex);
        if (m_free.size() < m_keep) m_free.push_back(std::move(buffer));
    }

  private:
    std::mutex m_mutex;
    std::vector<std::vector<int16_t>> m_free;
    size_t m_keep;
};
