// The pool every allocator shares (CBaseAllocator), through each allocator there is: the
// memory allocator of the base classes and the source pin's packet allocator. Properties,
// Commit and Decommit, the free list, and GetBuffer's waiting and waking.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "PacketAllocator.h"
#include "platform/dshow/MemAllocator.h"

namespace {

struct AllocatorKind {
    const char* name;
    IMemAllocator* (*make)();
};

IMemAllocator* MakeMemAllocator() {
    IMemAllocator* allocator = nullptr;
    return SUCCEEDED(CreateMemoryAllocator(&allocator)) ? allocator : nullptr;
}

IMemAllocator* MakePacketAllocator() {
    return CPacketAllocator::Create(std::make_shared<PacketBufferPool>(4));
}

const AllocatorKind kKinds[] = {{"MemAllocator", MakeMemAllocator},
                                {"PacketAllocator", MakePacketAllocator}};

class AllocatorPoolTest : public ::testing::TestWithParam<AllocatorKind> {
  protected:
    void SetUp() override {
        m_allocator = GetParam().make();
        ASSERT_NE(nullptr, m_allocator);
    }
    void TearDown() override {
        if (m_allocator == nullptr) return;
        m_allocator->Decommit();
        m_allocator->Release();
    }
    HRESULT Set(LONG buffers, LONG bytes) {
        ALLOCATOR_PROPERTIES request{buffers, bytes, 1, 0};
        ALLOCATOR_PROPERTIES actual{};
        return m_allocator->SetProperties(&request, &actual);
    }
    // Two samples of 100 bytes, committed.
    void Commit2() {
        ASSERT_EQ(S_OK, Set(2, 100));
        ASSERT_EQ(S_OK, m_allocator->Commit());
    }
    IMediaSample* Get(DWORD flags = 0) {
        IMediaSample* sample = nullptr;
        m_lastResult = m_allocator->GetBuffer(&sample, nullptr, nullptr, flags);
        return sample;
    }

    IMemAllocator* m_allocator = nullptr;
    HRESULT m_lastResult = S_OK;
};

// A GetBuffer on another thread, blocked on the empty pool before the test goes on, so
// that the test's action has to wake it. Its end is awaited with a bound far beyond any
// scheduling delay, reached only when the wake-up is lost; then `rescue` wakes it another
// way so that the thread can be joined.
class BlockedGetBuffer {
  public:
    explicit BlockedGetBuffer(IMemAllocator* allocator)
        : m_allocator(static_cast<CBaseAllocator*>(allocator)), m_thread([this] {
              m_result = m_allocator->GetBuffer(&m_sample, nullptr, nullptr, 0);
              std::lock_guard lock(m_mutex);
              m_done = true;
              m_ended.notify_all();
          }) {
        while (m_allocator->WaitingGetBuffers() == 0) std::this_thread::yield();
    }
    ~BlockedGetBuffer() {
        if (m_thread.joinable()) m_thread.join();
    }
    // True when the call returned after the test's action.
    bool Returned(const std::function<void()>& rescue) {
        bool woken = false;
        {
            std::unique_lock lock(m_mutex);
            woken = m_ended.wait_for(lock, std::chrono::seconds(30), [this] { return m_done; });
        }
        if (!woken) rescue();
        m_thread.join();
        return woken;
    }
    HRESULT result() const { return m_result; }
    IMediaSample* sample() const { return m_sample; }

  private:
    CBaseAllocator* m_allocator;
    HRESULT m_result = E_FAIL;
    IMediaSample* m_sample = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_done = false;
    std::thread m_thread;
};

TEST_P(AllocatorPoolTest, HandsOutEachSampleOnceUntilItComesBack) {
    Commit2();
    IMediaSample* first = Get();
    IMediaSample* second = Get();
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_NE(first, second);
    EXPECT_EQ(nullptr, Get(AM_GBF_NOWAIT));
    EXPECT_EQ(VFW_E_TIMEOUT, m_lastResult);
    first->Release();
    IMediaSample* again = Get(AM_GBF_NOWAIT);
    EXPECT_EQ(first, again);
    again->Release();
    second->Release();
}

TEST_P(AllocatorPoolTest, CommitNeedsSizesAndGetBufferACommit) {
    EXPECT_EQ(E_INVALIDARG, Set(-1, 8));
    EXPECT_EQ(VFW_E_SIZENOTSET, m_allocator->Commit());
    EXPECT_EQ(nullptr, Get());
    EXPECT_EQ(VFW_E_NOT_COMMITTED, m_lastResult);
    for (const auto& [buffers, bytes] : {std::pair{0, 8}, std::pair{1, 0}}) {
        ASSERT_EQ(S_OK, Set(buffers, bytes));
        EXPECT_EQ(VFW_E_SIZENOTSET, m_allocator->Commit()) << buffers << " x " << bytes;
    }
    ASSERT_EQ(S_OK, Set(1, 8));
    EXPECT_EQ(nullptr, Get());
    EXPECT_EQ(VFW_E_NOT_COMMITTED, m_lastResult);
    EXPECT_EQ(S_OK, m_allocator->Commit());
    EXPECT_EQ(S_OK, m_allocator->Commit()) << "a second Commit";
}

TEST_P(AllocatorPoolTest, PropertiesStayWhileCommittedAndWhileSamplesAreOut) {
    Commit2();
    EXPECT_EQ(VFW_E_ALREADY_COMMITTED, Set(4, 10));
    IMediaSample* sample = Get();
    ASSERT_NE(nullptr, sample);
    ASSERT_EQ(S_OK, m_allocator->Decommit());
    EXPECT_EQ(VFW_E_BUFFERS_OUTSTANDING, Set(4, 10));
    sample->Release();
    EXPECT_EQ(S_OK, Set(4, 10));
    ALLOCATOR_PROPERTIES props{};
    ASSERT_EQ(S_OK, m_allocator->GetProperties(&props));
    EXPECT_EQ(4, props.cBuffers);
}

// Samples out at Decommit live on; a new Commit hands out those that are free and the others
// once they come back, and makes no more.
TEST_P(AllocatorPoolTest, SamplesOutAtDecommitServeTheNextCommit) {
    Commit2();
    IMediaSample* out = Get();
    ASSERT_NE(nullptr, out);
    ASSERT_EQ(S_OK, m_allocator->Decommit());
    EXPECT_EQ(nullptr, Get(AM_GBF_NOWAIT));
    EXPECT_EQ(VFW_E_NOT_COMMITTED, m_lastResult);
    ASSERT_EQ(S_OK, m_allocator->Commit());
    IMediaSample* other = Get(AM_GBF_NOWAIT);
    ASSERT_NE(nullptr, other);
    EXPECT_NE(out, other);
    EXPECT_EQ(nullptr, Get(AM_GBF_NOWAIT)) << "more samples than asked for";
    out->Release();
    IMediaSample* back = Get(AM_GBF_NOWAIT);
    EXPECT_EQ(out, back);
    back->Release();
    other->Release();
}

TEST_P(AllocatorPoolTest, DecommitWakesAWaitingGetBuffer) {
    Commit2();
    IMediaSample* first = Get();
    IMediaSample* second = Get();
    BlockedGetBuffer waiter(m_allocator);
    m_allocator->Decommit();
    EXPECT_TRUE(waiter.Returned([&] {
        second->Release();
        second = nullptr;
    })) << "Decommit left GetBuffer waiting";
    EXPECT_EQ(VFW_E_NOT_COMMITTED, waiter.result());
    first->Release();
    if (second) second->Release();
}

TEST_P(AllocatorPoolTest, ReturnedSampleWakesAWaitingGetBuffer) {
    Commit2();
    IMediaSample* first = Get();
    IMediaSample* second = Get();
    BlockedGetBuffer waiter(m_allocator);
    second->Release();
    EXPECT_TRUE(waiter.Returned([&] { m_allocator->Decommit(); }))
        << "a returned sample left GetBuffer waiting";
    ASSERT_NE(nullptr, waiter.sample());
    EXPECT_EQ(second, waiter.sample());
    waiter.sample()->Release();
    first->Release();
}

// Many threads taking and returning samples of a small pool: each sample is held by one
// taker at a time, and the pool ends with every sample back.
TEST_P(AllocatorPoolTest, ConcurrentTakersShareThePool) {
    Commit2();
    std::mutex heldMutex;
    std::vector<IMediaSample*> held;
    bool twiceHeld = false;
    std::vector<std::thread> takers;
    for (int t = 0; t < 4; ++t) {
        takers.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                IMediaSample* sample = nullptr;
                if (FAILED(m_allocator->GetBuffer(&sample, nullptr, nullptr, 0))) return;
                {
                    std::lock_guard lock(heldMutex);
                    twiceHeld |= std::find(held.begin(), held.end(), sample) != held.end();
                    held.push_back(sample);
                }
                {
                    std::lock_guard lock(heldMutex);
                    held.erase(std::find(held.begin(), held.end(), sample));
                }
                sample->Release();
            }
        });
    }
    for (std::thread& taker : takers) taker.join();
    EXPECT_FALSE(twiceHeld);
    IMediaSample* a = Get(AM_GBF_NOWAIT);
    IMediaSample* b = Get(AM_GBF_NOWAIT);
    EXPECT_NE(nullptr, a);
    EXPECT_NE(nullptr, b);
    if (a) a->Release();
    if (b) b->Release();
}

INSTANTIATE_TEST_SUITE_P(Allocators, AllocatorPoolTest, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
