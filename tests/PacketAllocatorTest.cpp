// The packet allocator's own part (the pool it shares: AllocatorPoolTest).
#include <gtest/gtest.h>

#include "PacketAllocator.h"

namespace {

struct Allocator {
    explicit Allocator(size_t keep = 4)
        : pool(std::make_shared<PacketBufferPool>(keep)),
          allocator(CPacketAllocator::Create(pool)) {}
    // Drops the one reference the fixture holds; the raw pointer has no other owner here.
    ~Allocator() { allocator->Release(); }
    HRESULT Set(LONG buffers, LONG bytes, LONG align = 1, LONG prefix = 0) {
        ALLOCATOR_PROPERTIES wanted{buffers, bytes, align, prefix};
        ALLOCATOR_PROPERTIES actual{};
        return allocator->SetProperties(&wanted, &actual);
    }
    // Declared before the allocator because members are initialised in declaration order and
    // Create needs a finished pool.
    std::shared_ptr<PacketBufferPool> pool;
    CPacketAllocator* allocator;
};

// Only what a packet's buffer can be: no prefix, no alignment past the heap's.
TEST(PacketAllocator, TakesOnlyPropertiesAPacketsBufferHas) {
    const struct {
        LONG align, prefix;
        HRESULT expected;
    } cases[] = {{0, 0, S_OK},           {1, 0, S_OK},
                 {16, 0, S_OK},          {32, 0, VFW_E_BADALIGN},
                 {3, 0, VFW_E_BADALIGN}, {1, 8, VFW_E_BADALIGN},
                 {-1, 0, E_INVALIDARG}};
    for (const auto& c : cases) {
        // A fresh allocator for each case, so an accepted setting cannot affect the next one.
        Allocator a;
        EXPECT_EQ(a.Set(2, 8192, c.align, c.prefix), c.expected)
            << "align " << c.align << ", prefix " << c.prefix;
    }
}

// A sample carries the packet itself, and the packet's buffer goes back to the pool when the
// sample's last reference goes.
TEST(PacketAllocator, SamplesCarryPacketsAndGiveTheirBuffersBack) {
    Allocator a;
    ASSERT_EQ(a.Set(2, 8), S_OK);
    ASSERT_EQ(a.allocator->Commit(), S_OK);
    IMediaSample* sample = nullptr;
    ASSERT_EQ(a.allocator->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
    std::vector<int16_t> packet = {1, -2, 3};
    // The address is noted before the move; finding it again in the sample, and later in the pool,
    // proves that the samples were never copied.
    const int16_t* memory = packet.data();
    ASSERT_EQ(CPacketAllocator::Carry(sample, std::move(packet)), S_OK);
    BYTE* pointer = nullptr;
    ASSERT_EQ(sample->GetPointer(&pointer), S_OK);
    EXPECT_EQ(reinterpret_cast<const int16_t*>(pointer), memory);
    // Three 16-bit samples make 6 bytes. The size follows the carried packet, not the 8 bytes set
    // above.
    EXPECT_EQ(sample->GetActualDataLength(), 6);
    EXPECT_EQ(sample->GetSize(), 6);
    EXPECT_TRUE(a.pool->Take().empty());

    sample->AddRef();  // held by someone else a while
    sample->Release();
    EXPECT_TRUE(a.pool->Take().empty()) << "given back while still held";
    sample->Release();
    const std::vector<int16_t> back = a.pool->Take();
    EXPECT_EQ(back.data(), memory);
    // The buffer comes back with its old contents, so whoever takes it from the pool must
    // overwrite them.
    EXPECT_EQ(back, (std::vector<int16_t>{1, -2, 3}));

    // The sample comes out again without the packet's memory or times.
    ASSERT_EQ(a.allocator->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
    // The variable still holds the old address, so the null below must have been written by this
    // call.
    EXPECT_EQ(sample->GetPointer(&pointer), S_OK);
    EXPECT_EQ(pointer, nullptr);
    REFERENCE_TIME start = 0, stop = 0;
    EXPECT_EQ(sample->GetTime(&start, &stop), VFW_E_SAMPLE_TIME_NOT_SET);
    sample->Release();
    EXPECT_EQ(a.allocator->Decommit(), S_OK);
}

}  // namespace
