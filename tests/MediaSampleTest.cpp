// Media samples and the memory allocator: times, lengths, and the pool of buffers.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/dshow/MediaSample.h"

namespace {

// Gives each test a committed pool of two 100-byte buffers, so a third request finds it empty.
class MemAllocatorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(S_OK, CreateMemoryAllocator(&m_allocator));
        // The fields are buffer count, buffer size, alignment and prefix, in that order.
        ALLOCATOR_PROPERTIES request{2, 100, 1, 0};
        ALLOCATOR_PROPERTIES actual{};
        ASSERT_EQ(S_OK, m_allocator->SetProperties(&request, &actual));
        ASSERT_EQ(S_OK, m_allocator->Commit());
    }
    void TearDown() override {
        m_allocator->Decommit();
        m_allocator->Release();
    }
    // Returns null when GetBuffer fails and leaves the result in m_lastResult. With the default
    // flags it blocks on an empty pool, so a test that expects no buffer must pass AM_GBF_NOWAIT.
    // The caller owns the returned sample and gives it back to the pool with Release.
    IMediaSample* Get(DWORD flags = 0) {
        IMediaSample* sample = nullptr;
        m_lastResult = m_allocator->GetBuffer(&sample, nullptr, nullptr, flags);
        return sample;
    }

    IMemAllocator* m_allocator = nullptr;
    HRESULT m_lastResult = S_OK;
};

TEST_F(MemAllocatorTest, HandsOutEachBufferOnceUntilItComesBack) {
    IMediaSample* first = Get();
    IMediaSample* second = Get();
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    BYTE* a = nullptr;
    BYTE* b = nullptr;
    first->GetPointer(&a);
    second->GetPointer(&b);
    EXPECT_NE(a, b);
    EXPECT_EQ(100, first->GetSize());

    EXPECT_EQ(nullptr, Get(AM_GBF_NOWAIT));
    EXPECT_EQ(VFW_E_TIMEOUT, m_lastResult);
    // Dropping the last reference puts the buffer back into the pool, so the next request succeeds
    // without waiting.
    first->Release();
    IMediaSample* again = Get(AM_GBF_NOWAIT);
    ASSERT_NE(nullptr, again);
    again->Release();
    second->Release();
}

// A GetBuffer on another thread, blocked on the empty pool before the test goes on, so
// that the test's action has to wake it. Its end is awaited with a bound far beyond any
// scheduling delay, reached only when the wake-up is lost; then `rescue` wakes it another
// way so that the thread can be joined.
class BlockedGetBuffer {
  public:
    // The pool must be empty before this is built: the constructor spins until the allocator
    // counts a waiting call, and a call that got a buffer at once would never be counted. The
    // downcast is needed for WaitingGetBuffers, which is reached here through CMemAllocator.
    explicit BlockedGetBuffer(IMemAllocator* allocator)
        : m_allocator(static_cast<CMemAllocator*>(allocator)), m_thread([this] {
              m_result = m_allocator->GetBuffer(&m_sample, nullptr, nullptr, 0);
              // The result and the sample are written before m_done is set under the lock. The
              // test reads them after the join in Returned, so they need no lock of their own.
              std::lock_guard lock(m_mutex);
              m_done = true;
              m_ended.notify_all();
          }) {
        while (m_allocator->WaitingGetBuffers() == 0) std::this_thread::yield();
    }
    ~BlockedGetBuffer() {
        // Covers a test that leaves before calling Returned. The join ends only once GetBuffer has
        // returned.
        if (m_thread.joinable()) m_thread.join();
    }
    // True when the call returned after the test's action.
    bool Returned(const std::function<void()>& rescue) {
        bool woken = false;
        {
            std::unique_lock lock(m_mutex);
            // The predicate handles both a spurious wake-up and a thread that finished before this
            // wait began.
            woken = m_ended.wait_for(lock, std::chrono::seconds(30), [this] { return m_done; });
        }
        // The lock is released by now. The woken thread needs m_mutex to set m_done, so holding it
        // through the rescue and the join would deadlock.
        if (!woken) rescue();
        m_thread.join();
        return woken;
    }
    // Meaningful once Returned has joined the thread; until then the thread may still be writing
    // it.
    HRESULT result() const { return m_result; }
    IMediaSample* sample() const { return m_sample; }

  private:
    CMemAllocator* m_allocator;
    HRESULT m_result = E_FAIL;
    IMediaSample* m_sample = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_done = false;
    // Declared last so that it starts last: members are initialised in declaration order, and the
    // thread uses the mutex, the condition variable and the flag.
    std::thread m_thread;
};

// Both buffers stay held, so nothing but the Decommit can end the wait, and the waiter gets an
// error instead of a sample.
TEST_F(MemAllocatorTest, DecommitWakesAWaitingGetBuffer) {
    IMediaSample* first = Get();
    IMediaSample* second = Get();
    BlockedGetBuffer waiter(m_allocator);
    m_allocator->Decommit();
    EXPECT_TRUE(waiter.Returned([&] {
        second->Release();
        // Cleared so that the release at the end of the test does not drop the same reference
        // twice.
        second = nullptr;
    })) << "Decommit left GetBuffer waiting";
    EXPECT_EQ(VFW_E_NOT_COMMITTED, waiter.result());
    first->Release();
    if (second) second->Release();
}

TEST_F(MemAllocatorTest, ReturnedBufferWakesAWaitingGetBuffer) {
    IMediaSample* first = Get();
    IMediaSample* second = Get();
    BlockedGetBuffer waiter(m_allocator);
    second->Release();
    // The rescue is a Decommit here, because the action under test is itself the return of a
    // buffer.
    EXPECT_TRUE(waiter.Returned([&] { m_allocator->Decommit(); }))
        << "a returned buffer left GetBuffer waiting";
    ASSERT_NE(nullptr, waiter.sample());
    waiter.sample()->Release();
    first->Release();
}

// SetUp has already committed the pool, so even a well-formed request is refused.
TEST_F(MemAllocatorTest, PropertiesCannotChangeWhileCommitted) {
    ALLOCATOR_PROPERTIES request{4, 10, 1, 0};
    ALLOCATOR_PROPERTIES actual{};
    EXPECT_EQ(VFW_E_ALREADY_COMMITTED, m_allocator->SetProperties(&request, &actual));
}

// Walks the required order: SetProperties, then Commit, then GetBuffer. Each call made too early
// has its own error code, and GetBuffer fails at once instead of blocking, although its flags are
// 0.
TEST(MemAllocatorStateTest, CommitNeedsSizesAndGetBufferACommit) {
    IMemAllocator* allocator = nullptr;
    ASSERT_EQ(S_OK, CreateMemoryAllocator(&allocator));
    EXPECT_EQ(VFW_E_SIZENOTSET, allocator->Commit());
    ALLOCATOR_PROPERTIES request{1, 8, 1, 0};
    ALLOCATOR_PROPERTIES actual{};
    ASSERT_EQ(S_OK, allocator->SetProperties(&request, &actual));
    IMediaSample* sample = nullptr;
    EXPECT_EQ(VFW_E_NOT_COMMITTED, allocator->GetBuffer(&sample, nullptr, nullptr, 0));
    allocator->Release();
}

// A size of 10 is no multiple of 16, so buffers packed end to end would start at offsets 0, 10 and
// 20. Taking all three shows that the spacing is aligned and not just the first address. The
// allocator may raise the size, hence the check for at least 10.
TEST(MemAllocatorStateTest, AlignedBuffersStartOnTheAlignment) {
    IMemAllocator* allocator = nullptr;
    ASSERT_EQ(S_OK, CreateMemoryAllocator(&allocator));
    ALLOCATOR_PROPERTIES request{3, 10, 16, 0};
    ALLOCATOR_PROPERTIES actual{};
    ASSERT_EQ(S_OK, allocator->SetProperties(&request, &actual));
    EXPECT_GE(actual.cbBuffer, 10);
    ASSERT_EQ(S_OK, allocator->Commit());
    IMediaSample* samples[3] = {};
    for (IMediaSample*& sample : samples) {
        ASSERT_EQ(S_OK, allocator->GetBuffer(&sample, nullptr, nullptr, 0));
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(data) % 16);
    }
    for (IMediaSample* sample : samples) sample->Release();
    allocator->Decommit();
    allocator->Release();
}

class MediaSampleTest : public MemAllocatorTest {};

TEST_F(MediaSampleTest, TimesReadBackAsSet) {
    IMediaSample* sample = Get();
    REFERENCE_TIME start = 0, stop = 0;
    EXPECT_EQ(VFW_E_SAMPLE_TIME_NOT_SET, sample->GetTime(&start, &stop));

    REFERENCE_TIME setStart = 100, setStop = 250;
    sample->SetTime(&setStart, &setStop);
    EXPECT_EQ(S_OK, sample->GetTime(&start, &stop));
    EXPECT_EQ(100, start);
    EXPECT_EQ(250, stop);

    // With no stop time, GetTime reports success with a different code and fills in start + 1,
    // here 101.
    sample->SetTime(&setStart, nullptr);
    EXPECT_EQ(VFW_S_NO_STOP_TIME, sample->GetTime(&start, &stop));
    EXPECT_EQ(100, start);
    EXPECT_EQ(101, stop);

    sample->SetTime(nullptr, nullptr);
    EXPECT_EQ(VFW_E_SAMPLE_TIME_NOT_SET, sample->GetTime(&start, &stop));
    sample->Release();
}

// The valid range is 0 to the buffer size of 100. A refused length leaves the earlier 60 in place.
TEST_F(MediaSampleTest, ActualLengthStaysWithinTheBuffer) {
    IMediaSample* sample = Get();
    EXPECT_EQ(S_OK, sample->SetActualDataLength(60));
    EXPECT_EQ(60, sample->GetActualDataLength());
    EXPECT_EQ(VFW_E_BUFFER_OVERFLOW, sample->SetActualDataLength(101));
    EXPECT_EQ(VFW_E_BUFFER_OVERFLOW, sample->SetActualDataLength(-1));
    EXPECT_EQ(60, sample->GetActualDataLength());
    sample->Release();
}

// The pool may hand out either buffer next, so the test takes both: one of them must be the sample
// that was marked and released.
TEST_F(MediaSampleTest, ReusedSampleForgetsItsTimesAndFlags) {
    IMediaSample* sample = Get();
    REFERENCE_TIME start = 1, stop = 2;
    sample->SetTime(&start, &stop);
    sample->SetDiscontinuity(TRUE);
    sample->Release();
    IMediaSample* first = Get();
    IMediaSample* second = Get();
    for (IMediaSample* s : {first, second}) {
        EXPECT_EQ(VFW_E_SAMPLE_TIME_NOT_SET, s->GetTime(&start, &stop));
        EXPECT_EQ(S_FALSE, s->IsDiscontinuity());
    }
    first->Release();
    second->Release();
}

// A sample carries a type only when the format changes with it; otherwise the result is S_FALSE
// and a null pointer. The type handed out belongs to the caller, who frees it with
// DeleteMediaType.
TEST_F(MediaSampleTest, MediaTypeIsHandedOutOnlyWhenChanged) {
    IMediaSample* sample = Get();
    AM_MEDIA_TYPE* type = nullptr;
    EXPECT_EQ(S_FALSE, sample->GetMediaType(&type));
    EXPECT_EQ(nullptr, type);
    AM_MEDIA_TYPE audio{};
    audio.majortype = MEDIATYPE_Audio;
    ASSERT_EQ(S_OK, sample->SetMediaType(&audio));
    ASSERT_EQ(S_OK, sample->GetMediaType(&type));
    EXPECT_EQ(MEDIATYPE_Audio, type->majortype);
    DeleteMediaType(type);
    sample->Release();
}

}  // namespace
