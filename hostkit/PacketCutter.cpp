/*
 * Fills one packet buffer at a time and hands it to the sink as soon as it is full, so the sink
 * runs inside Push or Finish on the caller's thread. m_held is the fill level in output samples,
 * and m_framesTaken is the frame at which the next packet starts. Finish has to follow the last
 * Push, or a partly filled packet stays behind.
 */
#include "PacketCutter.h"

#include <algorithm>
#include <stdexcept>

PacketCutter::PacketCutter(int channels, int rate, int packetFrames, Sink sink,
                           bool mixStereoToMono, std::shared_ptr<PacketBufferPool> pool)
    : m_inputChannels(channels),
      m_channels(mixStereoToMono && channels == 2 ? 1 : channels),
      m_rate(rate),
      m_packetSamples(static_cast<size_t>(packetFrames) * m_channels),
      m_sink(std::move(sink)),
      m_pool(std::move(pool)) {
    if (channels < 1 || rate < 1 || packetFrames < 1)
        throw std::invalid_argument("packet cutter needs positive channels, rate and size");
}

int16_t* PacketCutter::Room() {
    if (m_held == 0) {
        m_current = AudioPacket{};
        if (m_pool) m_current.samples = m_pool->Take();
        // A buffer given back full is this size already: nothing to clear.
        m_current.samples.resize(m_packetSamples);
        m_current.firstFrame = m_framesTaken;
    }
    return m_current.samples.data() + m_held;
}

void PacketCutter::Push(std::span<const int16_t> interleaved) {
    if (m_inputChannels != m_channels) {
        PushMixed(interleaved);
        return;
    }
    while (!interleaved.empty()) {
        // With packets of 8192 samples, a block of 10000 fills one packet and leaves 1808 in the
        // next.
        const size_t take = std::min(m_packetSamples - m_held, interleaved.size());
        std::copy_n(interleaved.data(), take, Room());
        m_held += take;
        interleaved = interleaved.subspan(take);
        if (m_held == m_packetSamples) Emit();
    }
}

void PacketCutter::PushMixed(std::span<const int16_t> stereo) {
    size_t frames = stereo.size() / 2;
    const int16_t* in = stereo.data();
    while (frames > 0) {
        const size_t take = std::min(m_packetSamples - m_held, frames);
        int16_t* out = Room();
        // The sum needs 32 bits: 32767 + 32767 is 65534. A pair of -3 and 0 gives -1, not -2.
        for (size_t i = 0; i < take; ++i, in += 2)
            out[i] = static_cast<int16_t>((int32_t{in[0]} + int32_t{in[1]}) / 2);
        m_held += take;
        frames -= take;
        if (m_held == m_packetSamples) Emit();
    }
}

void PacketCutter::Finish() {
    if (m_held > 0) Emit();
}

void PacketCutter::Emit() {
    // A trailing partial frame (never produced by the decoders) is not counted.
    const int64_t frames = static_cast<int64_t>(m_held) / m_channels;
    m_current.samples.resize(static_cast<size_t>(frames) * m_channels);
    m_current.endFrame = m_current.firstFrame + frames;
    // Both times come from absolute frame numbers, so rounding never accumulates and one packet's
    // stop equals the next one's start: at 44100 Hz, frame 4096 is 928798 in both.
    m_current.start = MediaTimeOfFrame(m_current.firstFrame, m_rate);
    m_current.stop = MediaTimeOfFrame(m_current.endFrame, m_rate);
    m_framesTaken = m_current.endFrame;
    m_held = 0;
    // The state is already set for the next packet, and Room replaces the moved-from one before it
    // is used again.
    m_sink(std::move(m_current));
}
