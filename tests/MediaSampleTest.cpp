// Media samples and the memory allocator's buffers: times, lengths, alignment.
#include <gtest/gtest.h>

#include "platform/dshow/MediaSample.h"
#include "platform/dshow/MemAllocator.h"

namespace {

class MemAllocatorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(S_OK, CreateMemoryAllocator(&m_allocator));
        // Two buffers of 100 bytes, with alignment 1 and no prefix. The tests rest on these
        // numbers: 101 is the first length refused, and two calls of Get empty the pool.
        ALLOCATOR_PROPERTIES request{2, 100, 1, 0};
        ALLOCATOR_PROPERTIES actual{};
        ASSERT_EQ(S_OK, m_allocator->SetProperties(&request, &actual));
        // Commit comes after SetProperties because the buffers are allocated to the agreed sizes,
        // and an allocator hands out samples only while committed.
        ASSERT_EQ(S_OK, m_allocator->Commit());
    }
    void TearDown() override {
        m_allocator->Decommit();
        m_allocator->Release();
    }
    IMediaSample* Get(DWORD flags = 0) {
        IMediaSample* sample = nullptr;
        // The pointer starts as null for the caller to test, and the HRESULT is kept in
        // m_lastResult. By DirectShow's contract GetBuffer waits for a free buffer unless the
        // flags forbid it, so a third Get with two samples out could hang.
        m_lastResult = m_allocator->GetBuffer(&sample, nullptr, nullptr, flags);
        return sample;
    }

    IMemAllocator* m_allocator = nullptr;
    HRESULT m_lastResult = S_OK;
};

// Each sample has a buffer of its own, of the size asked for (the pool itself:
// AllocatorPoolTest).
TEST_F(MemAllocatorTest, EachSampleHasABufferOfItsOwn) {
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
    EXPECT_EQ(100, second->GetSize());
    first->Release();
    second->Release();
}

TEST(MemAllocatorStateTest, AlignedBuffersStartOnTheAlignment) {
    IMemAllocator* allocator = nullptr;
    ASSERT_EQ(S_OK, CreateMemoryAllocator(&allocator));
    ALLOCATOR_PROPERTIES request{3, 10, 16, 0};
    ALLOCATOR_PROPERTIES actual{};
    ASSERT_EQ(S_OK, allocator->SetProperties(&request, &actual));
    EXPECT_GE(actual.cbBuffer, 10);
    ASSERT_EQ(S_OK, allocator->Commit());
    IMediaSample* samples[3] = {};
    // All three buffers are held at once, so three different addresses are checked. One would
    // prove little: packed every 10 bytes, the second would start off the 16-byte alignment.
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

// Adds nothing to its base but a suite name of its own for the sample tests.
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

    // Without a stop time GetTime still succeeds, but with a code of its own, and gives start + 1
    // as the stop, here 101.
    sample->SetTime(&setStart, nullptr);
    EXPECT_EQ(VFW_S_NO_STOP_TIME, sample->GetTime(&start, &stop));
    EXPECT_EQ(100, start);
    EXPECT_EQ(101, stop);

    // A null start clears both times, which brings back the error of a fresh sample.
    sample->SetTime(nullptr, nullptr);
    EXPECT_EQ(VFW_E_SAMPLE_TIME_NOT_SET, sample->GetTime(&start, &stop));
    sample->Release();
}

TEST_F(MediaSampleTest, ActualLengthStaysWithinTheBuffer) {
    IMediaSample* sample = Get();
    EXPECT_EQ(S_OK, sample->SetActualDataLength(60));
    EXPECT_EQ(60, sample->GetActualDataLength());
    // One byte past the buffer and a negative length are both refused, and neither may disturb the
    // 60 set before.
    EXPECT_EQ(VFW_E_BUFFER_OVERFLOW, sample->SetActualDataLength(101));
    EXPECT_EQ(VFW_E_BUFFER_OVERFLOW, sample->SetActualDataLength(-1));
    EXPECT_EQ(60, sample->GetActualDataLength());
    sample->Release();
}

TEST_F(MediaSampleTest, ReusedSampleForgetsItsTimesAndFlags) {
    IMediaSample* sample = Get();
    REFERENCE_TIME start = 1, stop = 2;
    sample->SetTime(&start, &stop);
    sample->SetDiscontinuity(TRUE);
    sample->Release();
    // Which buffer the pool hands out next is not assumed: taking both means that one of them is
    // the sample used above.
    IMediaSample* first = Get();
    IMediaSample* second = Get();
    for (IMediaSample* s : {first, second}) {
        EXPECT_EQ(VFW_E_SAMPLE_TIME_NOT_SET, s->GetTime(&start, &stop));
        EXPECT_EQ(S_FALSE, s->IsDiscontinuity());
    }
    first->Release();
    second->Release();
}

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
    // The type that GetMediaType hands out belongs to the caller, who has to free it.
    DeleteMediaType(type);
    sample->Release();
}

}  // namespace
