/*
 * Pushes known sample sequences through PacketCutter in chunks of many sizes, collects the packets
 * from its callback and compares them with the song. The parameterised suite checks packet
 * borders, times and contents; the other tests check time rounding, mixing to mono, reuse of
 * pooled buffers and the empty song. A song is always pushed in order and closed with Finish,
 * which hands out the short last packet, so results are examined only after it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "PacketCutter.h"

namespace {

struct CuttingCase {
    const char* name;
    int channels;
    int rate;
    int packetFrames;
    int totalFrames;
    std::vector<int> chunkFrames;  // decoder chunk sizes, repeated until the song is used up
};

class PacketCutterCutting : public ::testing::TestWithParam<CuttingCase> {};

TEST_P(PacketCutterCutting, GivesFullPacketsWithExactTimesWhateverTheChunks) {
    const CuttingCase& c = GetParam();
    std::vector<int16_t> song(static_cast<size_t>(c.totalFrames) * c.channels);
    // A rising ramp makes a lost, doubled or swapped sample visible. The longest song has 100000
    // samples, so its values wrap around, but they repeat only after 65536 samples.
    std::iota(song.begin(), song.end(), int16_t{-30000});

    std::vector<AudioPacket> packets;
    PacketCutter cutter(c.channels, c.rate, c.packetFrames,
                        [&](AudioPacket&& packet) { packets.push_back(std::move(packet)); });
    size_t at = 0;
    for (size_t i = 0; at < song.size(); ++i) {
        // Chunk sizes are in frames and are multiplied by the channels, so no push splits a frame.
        // The last chunk is cut to what remains of the song.
        size_t take = std::min<size_t>(c.chunkFrames[i % c.chunkFrames.size()] * c.channels,
                                       song.size() - at);
        cutter.Push(std::span<const int16_t>(song).subspan(at, take));
        at += take;
    }
    cutter.Finish();

    // Rounds up to count a short last packet: 50000 frames in packets of 4096 give 54095 / 4096 =
    // 13, twelve full ones and one of 848 frames. An exact multiple adds none: 4607 / 512 = 8.
    const int expectedPackets = (c.totalFrames + c.packetFrames - 1) / c.packetFrames;
    ASSERT_EQ(static_cast<int>(packets.size()), expectedPackets);
    std::vector<int16_t> joined;
    for (size_t i = 0; i < packets.size(); ++i) {
        const AudioPacket& p = packets[i];
        const int64_t first = static_cast<int64_t>(i) * c.packetFrames;
        const int64_t end = std::min<int64_t>(first + c.packetFrames, c.totalFrames);
        EXPECT_EQ(p.firstFrame, first) << "packet " << i;
        EXPECT_EQ(p.endFrame, end) << "packet " << i;
        EXPECT_EQ(p.samples.size(), static_cast<size_t>(end - first) * c.channels);
        // Times come from the absolute frame number, not from adding up packet lengths, so
        // rounding never accumulates. At 44100 Hz packet 6 starts at 5572789, whereas six
        // truncated lengths of 928798 would give 5572788.
        EXPECT_EQ(p.start, first * 10000000 / c.rate) << "packet " << i;
        EXPECT_EQ(p.stop, end * 10000000 / c.rate) << "packet " << i;
        if (i > 0) {
            // The same frame number gives both times, so there is neither gap nor overlap.
            EXPECT_EQ(p.start, packets[i - 1].stop);
        }
        joined.insert(joined.end(), p.samples.begin(), p.samples.end());
    }
    EXPECT_EQ(joined, song);
    EXPECT_EQ(cutter.FramesEmitted(), c.totalFrames);
}

INSTANTIATE_TEST_SUITE_P(
    Chunks, PacketCutterCutting,
    ::testing::Values(CuttingCase{"mp3_frames", 2, 44100, 4096, 50000, {1152}},
                      CuttingCase{"aac_frames_mono", 1, 48000, 4096, 30001, {1024}},
                      CuttingCase{"one_frame_at_a_time", 2, 22050, 100, 1037, {1}},
                      CuttingCase{"chunk_larger_than_packets", 2, 44100, 4096, 40000, {9999}},
                      CuttingCase{"odd_mixture", 1, 8000, 333, 5000, {7, 4093, 1, 500, 2}},
                      CuttingCase{"exact_multiple", 2, 96000, 512, 4096, {512}},
                      CuttingCase{"shorter_than_a_packet", 2, 44100, 4096, 1000, {300}}),
    [](const auto& info) { return std::string(info.param.name); });

// The product of frames and 10000000 is formed before the division. For the ten-hour case it is
// about 3.5e16, well below the 64-bit limit of about 9.2e18.
TEST(PacketCutter, TruncatesTimesTowardZero) {
    // 4096 frames at 44100 Hz last 928798.18... units of 100 ns.
    EXPECT_EQ(MediaTimeOfFrame(4096, 44100), 928798);
    EXPECT_EQ(MediaTimeOfFrame(8192, 44100), 1857596);
    EXPECT_EQ(MediaTimeOfFrame(1, 3), 3333333);
    // Ten hours at 96 kHz stays exact in 64 bits.
    EXPECT_EQ(MediaTimeOfFrame(int64_t{96000} * 36000, 96000), int64_t{360000000000});
}

// Mixed to mono as the analyser's pin mixes: the 32-bit sum halved, truncated toward zero,
// whatever the chunks.
TEST(PacketCutter, MixesStereoToMonoAsThePinDoes) {
    // Pairs chosen for the edges: 32767 + 32767 overflows 16 bits before halving, and -1 + 0 must
    // give 0, where an arithmetic shift would give -1. The last pair, -32768 + 1, halves to
    // -16383.
    const std::vector<int16_t> stereo = {32767, 32767, -32768, -32768, -1, 0,  1,      2,
                                         -3,    0,     32767,  -32768, 5,  -6, -32768, 1};
    const std::vector<int16_t> mono = {32767, -32768, 0, 1, -1, 0, 0, -16383};
    // Chunks are counted in samples of both channels: one frame, three frames (exactly one
    // packet), and the whole song.
    for (size_t chunk : {size_t{2}, size_t{6}, stereo.size()}) {
        std::vector<AudioPacket> packets;
        PacketCutter cutter(
            2, 8000, 3, [&](AudioPacket&& packet) { packets.push_back(std::move(packet)); }, true);
        for (size_t at = 0; at < stereo.size(); at += chunk)
            cutter.Push(
                std::span<const int16_t>(stereo).subspan(at, std::min(chunk, stereo.size() - at)));
        cutter.Finish();
        std::vector<int16_t> joined;
        // Eight frames in packets of three: 3, 3 and 2.
        ASSERT_EQ(packets.size(), 3u);
        for (const AudioPacket& p : packets) {
            // After mixing there is one sample per frame, while frame numbers and times still
            // count the original frames.
            EXPECT_EQ(p.samples.size(), static_cast<size_t>(p.endFrame - p.firstFrame));
            joined.insert(joined.end(), p.samples.begin(), p.samples.end());
        }
        EXPECT_EQ(joined, mono) << chunk << "-sample chunks";
        EXPECT_EQ(packets.back().endFrame, 8);
        EXPECT_EQ(packets.back().stop, MediaTimeOfFrame(8, 8000));
    }
}

// Packets cut into buffers that come back from the analyser: each buffer is filled again
// from its start, whatever it held, and a short last packet holds only its own samples.
TEST(PacketCutter, BuffersGivenBackAreFilledAgainWithNothingLeftOver) {
    const struct {
        int channels;
        bool mix;
        int packetFrames;
        int totalFrames;
        size_t chunkFrames;
    } cases[] = {{1, false, 100, 1037, 7}, {2, false, 64, 1000, 300}, {2, true, 50, 777, 33}};
    for (const auto& c : cases) {
        std::vector<int16_t> song(static_cast<size_t>(c.totalFrames) * c.channels);
        // The ramp starts at -1000 and stays below 12345 in all three cases, so a leftover of the
        // filler value written below cannot pass for a song sample.
        std::iota(song.begin(), song.end(), int16_t{-1000});
        auto pool = std::make_shared<PacketBufferPool>(2);
        std::vector<int16_t> joined;
        std::vector<const int16_t*> buffers;
        PacketCutter cutter(
            c.channels, 44100, c.packetFrames,
            [&](AudioPacket&& packet) {
                // Copied out first, because the lines below overwrite the samples and give the
                // buffer away.
                joined.insert(joined.end(), packet.samples.begin(), packet.samples.end());
                buffers.push_back(packet.samples.data());
                // What the cutter must overwrite before the buffer's next packet.
                std::fill(packet.samples.begin(), packet.samples.end(), int16_t{12345});
                // The buffer is back in the pool before the callback returns, so the cutter can
                // take it for its next packet and one buffer is enough for the whole song.
                pool->Give(std::move(packet.samples));
            },
            c.mix, pool);
        const size_t chunk = c.chunkFrames * c.channels;
        for (size_t at = 0; at < song.size(); at += chunk)
            cutter.Push(
                std::span<const int16_t>(song).subspan(at, std::min(chunk, song.size() - at)));
        cutter.Finish();

        std::vector<int16_t> expected = song;
        if (c.mix) {
            expected.clear();
            // Integer division truncates toward zero: the first pair, -1000 and -999, gives -999.
            for (size_t i = 0; i < song.size(); i += 2)
                expected.push_back(static_cast<int16_t>((song[i] + song[i + 1]) / 2));
        }
        EXPECT_EQ(joined, expected) << c.channels << " channels, mix " << c.mix;
        // One buffer went round and round.
        ASSERT_GT(buffers.size(), 2u);
        // Every packet must have had the address of the first one.
        EXPECT_EQ(std::count(buffers.begin(), buffers.end(), buffers.front()),
                  static_cast<std::ptrdiff_t>(buffers.size()));
    }
}

// Neither an empty push nor Finish may produce an empty packet.
TEST(PacketCutter, EmitsNothingForAnEmptySong) {
    int packets = 0;
    PacketCutter cutter(2, 44100, 4096, [&](AudioPacket&&) { ++packets; });
    cutter.Push({});
    cutter.Finish();
    EXPECT_EQ(packets, 0);
}

}  // namespace
