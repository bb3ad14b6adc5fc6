/*
 * Runs PacketQueue between a producer thread and the test's own thread and checks order, blocking,
 * cancelling and the end of the stream. Packet makes numbered packets, so the consumer can tell
 * from the frame numbers that nothing was lost or reordered. The producer calls Finish after its
 * last Push, and Pop reports the end only once the queued packets are taken.
 */
#include <gtest/gtest.h>

#include <thread>

#include "PacketQueue.h"

namespace {

AudioPacket Packet(int64_t first, size_t samples) {
    AudioPacket packet;
    packet.samples.assign(samples, 1);
    packet.firstFrame = first;
    // One sample per frame, as in mono, so sizes in samples and positions in frames agree.
    packet.endFrame = first + static_cast<int64_t>(samples);
    return packet;
}

TEST(PacketQueue, HandsPacketsOverInOrderThenTheEnd) {
    PacketQueue queue(1000);
    std::thread producer([&] {
        // The 15000 samples are far more than the queue's 1000, so the producer depends on the
        // consumer to make room.
        for (int i = 0; i < 50; ++i) ASSERT_TRUE(queue.Push(Packet(i * 300, 300)));
        queue.Finish();
    });
    AudioPacket packet;
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(queue.Pop(packet), PacketQueue::PopResult::Packet);
        EXPECT_EQ(packet.firstFrame, i * 300);
    }
    EXPECT_EQ(queue.Pop(packet), PacketQueue::PopResult::End);
    producer.join();
}

// Each side waits for half a queue of work once it waits: whatever the packets' sizes against
// the capacity, every packet still comes through, in order, and neither side waits for good.
TEST(PacketQueue, HandsOverPacketsOfEverySizeAgainstTheCapacity) {
    const size_t sizes[] = {1, 300, 499, 500, 501, 999, 1000, 1500, 7};
    PacketQueue queue(1000);
    std::thread producer([&] {
        int64_t frame = 0;
        for (int i = 0; i < 300; ++i) {
            // Because 7 and 9 share no factor, the index visits all nine sizes before repeating:
            // 1, 1500, 999, 500, 300, 7, 1000, 501, 499.
            const size_t size = sizes[(i * 7) % std::size(sizes)];
            ASSERT_TRUE(queue.Push(Packet(frame, size)));
            frame += static_cast<int64_t>(size);
            if (i % 50 == 0) std::this_thread::yield();
        }
        queue.Finish();
    });
    AudioPacket packet;
    int64_t frame = 0;
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(queue.Pop(packet), PacketQueue::PopResult::Packet);
        EXPECT_EQ(packet.firstFrame, frame);
        frame = packet.endFrame;
    }
    EXPECT_EQ(queue.Pop(packet), PacketQueue::PopResult::End);
    producer.join();
}

TEST(PacketQueue, ProducerWaitsWhenFullAndCancellingReleasesIt) {
    PacketQueue queue(600);
    ASSERT_TRUE(queue.Push(Packet(0, 400)));
    std::atomic<int> pushed{0};
    std::thread producer([&] {
        // No room for a second packet of 400 until the consumer takes one or cancels.
        pushed = queue.Push(Packet(400, 400)) ? 1 : -1;
    });
    // Push must return false whether it is already waiting or has not yet started.
    queue.Cancel();
    producer.join();
    EXPECT_EQ(pushed, -1);
    AudioPacket packet;
    // The first packet is still queued, yet cancelling takes precedence over it.
    EXPECT_EQ(queue.Pop(packet), PacketQueue::PopResult::Cancelled);
}

// Waiting for enough room would never end for such a packet, so an empty queue has to let it in.
TEST(PacketQueue, TakesAPacketLargerThanItsCapacityWhenEmpty) {
    PacketQueue queue(10);
    EXPECT_TRUE(queue.Push(Packet(0, 100)));
    AudioPacket packet;
    EXPECT_EQ(queue.Pop(packet), PacketQueue::PopResult::Packet);
    EXPECT_EQ(packet.samples.size(), 100u);
}

TEST(PacketQueue, WaitsForFramesOrTheEnd) {
    PacketQueue queue(10000);
    std::thread producer([&] {
        queue.Push(Packet(0, 300));
        queue.Push(Packet(300, 300));
        queue.Finish();
    });
    // Nothing is popped here: the count is of frames pushed. One packet gives 300, so the call has
    // to wait for the second.
    EXPECT_GE(queue.WaitForFrames(500), 500);
    EXPECT_EQ(queue.WaitForFrames(5000), 600);  // the stream ended before
    producer.join();
}

}  // namespace
