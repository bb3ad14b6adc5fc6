// Re-cuts decoded audio, whatever its chunk sizes, into packets of a fixed number of frames,
// each stamped with its media times.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "PacketBufferPool.h"

// Media times are in units of 100 ns.
constexpr int64_t kMediaUnitsPerSecond = 10000000;

// The media time of frame `frame` at `rate` frames per second, truncated.
constexpr int64_t MediaTimeOfFrame(int64_t frame, int rate) {
    return frame * kMediaUnitsPerSecond / rate;
}

struct AudioPacket {
    std::vector<int16_t> samples;  // interleaved
    int64_t firstFrame = 0;        // the packet covers frames [firstFrame, endFrame)
    int64_t endFrame = 0;
    int64_t start = 0;  // media time of firstFrame
    int64_t stop = 0;   // media time of endFrame
};

class PacketCutter {
  public:
    using Sink = std::function<void(AudioPacket&&)>;

    // With `mixStereoToMono`, stereo input comes out as mono packets of (left + right) / 2 in
    // 32-bit arithmetic, truncated toward zero: the analyser's own downmix, done here so that
    // its pin, on the analysis thread, only copies. With a `pool`, each packet is cut into a
    // buffer taken from it (one given back full is filled again without being cleared first).
    PacketCutter(int channels, int rate, int packetFrames, Sink sink, bool mixStereoToMono = false,
                 std::shared_ptr<PacketBufferPool> pool = nullptr);

    // Takes whole interleaved frames; hands every packet that fills up to the sink.
    void Push(std::span<const int16_t> interleaved);
    // Hands the last, possibly shorter, packet to the sink (nothing when it is empty).
    void Finish();

    // Frames handed to the sink so far.
    int64_t FramesEmitted() const { return m_framesTaken; }

  private:
    // Where the next sample of the packet being cut goes (a packet is started if none is).
    int16_t* Room();
    void PushMixed(std::span<const int16_t> stereo);
    void Emit();

    int m_inputChannels;
    int m_channels;  // in the packets
    int m_rate;
    size_t m_packetSamples;
    Sink m_sink;
    std::shared_ptr<PacketBufferPool> m_pool;
    // The packet being cut: its buffer holds m_packetSamples, of which m_held are filled; none
    // is started before its first sample comes.
    AudioPacket m_current;
    size_t m_held = 0;
    int64_t m_framesTaken = 0;
};
