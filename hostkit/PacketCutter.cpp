#include "PacketCutter.h"

#include <algorithm>
#include <stdexcept>

PacketCutter::PacketCutter(int channels, int rate, int packetFrames, Sink sink,
                           bool mixStereoToMono)
    : m_inputChannels(channels),
      m_channels(mixStereoToMono && channels == 2 ? 1 : channels),
      m_rate(rate),
      m_packetSamples(static_cast<size_t>(packetFrames) * m_channels),
      m_sink(std::move(sink)) {
    if (channels < 1 || rate < 1 || packetFrames < 1)
        throw std::invalid_argument("packet cutter needs positive channels, rate and size");
    StartPacket();
}

void PacketCutter::StartPacket() {
    m_current = AudioPacket{};
    m_current.samples.reserve(m_packetSamples);
    m_current.firstFrame = m_framesTaken;
}

void PacketCutter::Push(std::span<const int16_t> interleaved) {
    if (m_inputChannels != m_channels) {
        PushMixed(interleaved);
        return;
    }
    while (!interleaved.empty()) {
        size_t room = m_packetSamples - m_current.samples.size();
        size_t take = std::min(room, interleaved.size());
        m_current.samples.insert(m_current.samples.end(), interleaved.begin(),
                                 interleaved.begin() + static_cast<std::ptrdiff_t>(take));
        interleaved = interleaved.subspan(take);
        if (m_current.samples.size() == m_packetSamples) Emit();
    }
}

void PacketCutter::PushMixed(std::span<const int16_t> stereo) {
    size_t frames = stereo.size() / 2;
    const int16_t* in = stereo.data();
    while (frames > 0) {
        const size_t held = m_current.samples.size();
        const size_t take = std::min(m_packetSamples - held, frames);
        m_current.samples.resize(held + take);
        int16_t* out = m_current.samples.data() + held;
        for (size_t i = 0; i < take; ++i, in += 2)
            out[i] = static_cast<int16_t>((int32_t{in[0]} + int32_t{in[1]}) / 2);
        frames -= take;
        if (m_current.samples.size() == m_packetSamples) Emit();
    }
}

void PacketCutter::Finish() {
    if (!m_current.samples.empty()) Emit();
}

void PacketCutter::Emit() {
    // A trailing partial frame (never produced by the decoders) is not counted.
    int64_t frames = static_cast<int64_t>(m_current.samples.size()) / m_channels;
    m_current.samples.resize(static_cast<size_t>(frames) * m_channels);
    m_current.endFrame = m_current.firstFrame + frames;
    m_current.start = MediaTimeOfFrame(m_current.firstFrame, m_rate);
    m_current.stop = MediaTimeOfFrame(m_current.endFrame, m_rate);
    m_framesTaken = m_current.endFrame;
    m_sink(std::move(m_current));
    StartPacket();
}
