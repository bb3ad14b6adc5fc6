/*
 * Holds the streaming waveform envelope to a plain calculation over the same samples. A repeatable
 * signal is fed in chunks of varied sizes, and the bins or columns read back are compared with the
 * minimum, maximum and root mean square worked out directly for each span. Further tests cover
 * very long streams, where the number of bins must stay within its capacity while short peaks
 * survive, and very short or empty ones. The integer sum of squares is checked on its own at its
 * numeric limits.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "waveform/SumOfSquares.h"
#include "waveform/WaveformEnvelope.h"

namespace {

// Dividing by 32768 maps the lowest sample to exactly -1 and the highest to just under 1.
constexpr double kFullScale = 32768.0;

// A deterministic signal with an amplitude that changes along the song, and both extremes.
std::vector<std::int16_t> TestSignal(std::size_t length) {
    std::vector<std::int16_t> samples(length);
    std::uint32_t noise = 12345;
    for (std::size_t i = 0; i < length; ++i) {
        noise = noise * 1664525u + 1013904223u;
        const double amplitude = 2000.0 + 28000.0 * std::fabs(std::sin(i * 0.0007));
        // The noise adds -128..127 to a sine of at most 30000, so the sum stays well inside the
        // 16-bit range and the two samples planted below are the only ones at full scale.
        const double value = amplitude * std::sin(i * 0.05) + static_cast<int>(noise >> 24) - 128;
        samples[i] = static_cast<std::int16_t>(std::clamp(value, -32768.0, 32767.0));
    }
    // Needs at least one sample, since an empty signal has no element to overwrite.
    samples[length / 3] = 32767;
    samples[length / 2] = -32768;
    return samples;
}

// Feeds the samples in chunks whose sizes cycle through the given list.
void FeedInChunks(WaveformEnvelope& envelope, const std::vector<std::int16_t>& samples,
                  const std::vector<std::size_t>& chunkSizes) {
    std::size_t offset = 0;
    for (std::size_t k = 0; offset < samples.size(); ++k) {
        // The last chunk is cut to what is left. The list must not be empty and must hold a size
        // above zero, or the loop would have no divisor or never move on.
        const std::size_t take =
            std::min(chunkSizes[k % chunkSizes.size()], samples.size() - offset);
        envelope.Feed(std::span<const std::int16_t>(samples.data() + offset, take));
        offset += take;
    }
}

// The range is half open and must not be empty: the extremes are dereferenced and the length is a
// divisor.
WaveformColumn DirectColumn(const std::vector<std::int16_t>& samples, std::size_t begin,
                            std::size_t end) {
    const auto [lo, hi] = std::minmax_element(samples.begin() + begin, samples.begin() + end);
    // Each square is a whole number of at most 2^30, and a double is exact up to 2^53, so this sum
    // has no rounding error for spans of up to 2^23 samples.
    double squares = 0.0;
    for (std::size_t i = begin; i < end; ++i) {
        squares += static_cast<double>(samples[i]) * samples[i];
    }
    return {static_cast<float>(*lo / kFullScale), static_cast<float>(*hi / kFullScale),
            static_cast<float>(std::sqrt(squares / (end - begin)) / kFullScale)};
}

TEST(WaveformEnvelopeTest, ColumnsMatchDirectComputationOverTheirSamples) {
    // 256 bins of 16 samples after the merges: each of 64 columns covers 64 known samples.
    constexpr std::size_t kBins = 256;
    constexpr std::size_t kColumns = 64;
    // 4096 samples in 256 bins make 16 to a bin, so each column is exactly four bins and no bin
    // straddles two columns.
    const std::vector<std::int16_t> samples = TestSignal(kBins * 16);
    WaveformEnvelope envelope(kBins);
    FeedInChunks(envelope, samples, {1, 7, 333, 50, 1024});

    ASSERT_EQ(envelope.SampleCount(), samples.size());
    ASSERT_EQ(envelope.BinCount(), kBins);
    const std::vector<WaveformColumn> columns = envelope.Columns(kColumns);
    ASSERT_EQ(columns.size(), kColumns);
    const std::size_t perColumn = samples.size() / kColumns;
    for (std::size_t c = 0; c < kColumns; ++c) {
        const WaveformColumn expected = DirectColumn(samples, c * perColumn, (c + 1) * perColumn);
        // Extremes are picked, not accumulated, so they must match exactly; only the root mean
        // square gets a tolerance.
        EXPECT_EQ(columns[c].min, expected.min) << "column " << c;
        EXPECT_EQ(columns[c].max, expected.max) << "column " << c;
        EXPECT_NEAR(columns[c].rms, expected.rms, 1e-6) << "column " << c;
    }
}

TEST(WaveformEnvelopeTest, ResultDoesNotDependOnChunkSizes) {
    // An odd length that 300 columns cannot divide evenly, so uneven spans are compared too.
    const std::vector<std::int16_t> samples = TestSignal(100003);
    WaveformEnvelope whole(512);
    whole.Feed(samples);
    const std::vector<WaveformColumn> reference = whole.Columns(300);

    const std::vector<std::vector<std::size_t>> cuttings{{1}, {3, 1000}, {4096}, {777, 1, 64}};
    for (const auto& cutting : cuttings) {
        WaveformEnvelope chunked(512);
        FeedInChunks(chunked, samples, cutting);
        const std::vector<WaveformColumn> columns = chunked.Columns(300);
        ASSERT_EQ(columns.size(), reference.size());
        for (std::size_t c = 0; c < columns.size(); ++c) {
            ASSERT_EQ(columns[c].min, reference[c].min) << "first chunk " << cutting[0];
            ASSERT_EQ(columns[c].max, reference[c].max) << "first chunk " << cutting[0];
            // Exact even for the root mean square: where the chunks were cut must not change the
            // result in the last bit.
            ASSERT_EQ(columns[c].rms, reference[c].rms) << "first chunk " << cutting[0];
        }
    }
}

TEST(WaveformEnvelopeTest, TenHourStreamStaysWithinCapacityAndKeepsALateBurst) {
    constexpr std::uint64_t kRate = 44100;
    // 1,587,600,000 samples, fed a tenth of a second at a time so that the test never holds the
    // whole stream.
    constexpr std::uint64_t kTotal = 10 * 3600 * kRate;
    constexpr std::uint64_t kBurstStart = 9 * 3600 * kRate;  // one loud second at 9:00:00
    constexpr std::int16_t kQuiet = 100;
    const std::vector<std::int16_t> quiet(kRate / 10, kQuiet);
    std::vector<std::int16_t> loud(kRate / 10);
    // Swinging between both extremes puts the highest and lowest sample into every bin the burst
    // touches.
    for (std::size_t i = 0; i < loud.size(); ++i) {
        loud[i] = i % 2 == 0 ? 32767 : -32768;
    }

    WaveformEnvelope envelope;
    std::size_t mostBins = 0;
    for (std::uint64_t fed = 0; fed < kTotal; fed += quiet.size()) {
        const bool inBurst = fed >= kBurstStart && fed < kBurstStart + kRate;
        envelope.Feed(inBurst ? loud : quiet);
        // Taken after every chunk, because a merge lowers the count and the final figure alone
        // would hide an earlier overshoot.
        mostBins = std::max(mostBins, envelope.BinCount());
    }

    EXPECT_EQ(envelope.SampleCount(), kTotal);
    EXPECT_LE(mostBins, WaveformEnvelope::kDefaultBinCapacity);
    constexpr std::size_t kColumns = 1000;
    const std::vector<WaveformColumn> columns = envelope.Columns(kColumns);
    ASSERT_EQ(columns.size(), kColumns);
    // A 16-bit sample over 32768 fits a float exactly, so the levels below can be compared without
    // a tolerance.
    const float quietLevel = static_cast<float>(kQuiet / kFullScale);
    for (std::size_t c = 0; c < kColumns; ++c) {
        // The burst is 1/36000 of the stream: it lands in the column at 9/10 of the width.
        const bool burstColumn = c == 900;
        // Each column spans 36 s and the burst starts at 32400 s, the very start of column 900.
        // Column 899 must stay quiet, so a bin reaching over that border would show.
        EXPECT_EQ(columns[c].max, burstColumn ? 32767 / kFullScale : quietLevel) << "column " << c;
        EXPECT_EQ(columns[c].min, burstColumn ? -1.0f : quietLevel) << "column " << c;
    }
}

TEST(WaveformEnvelopeTest, BinsAreTheSamplesOfTheirOwnSpan) {
    constexpr std::size_t kCapacity = 64;
    // Lengths around the merges: just full, one past, and part of a bin at the end.
    for (const std::size_t length : {std::size_t{64}, std::size_t{65}, std::size_t{1000},
                                     std::size_t{4096}, std::size_t{4097}}) {
        const std::vector<std::int16_t> samples = TestSignal(length);
        WaveformEnvelope envelope(kCapacity);
        FeedInChunks(envelope, samples, {5, 31});
        const std::vector<WaveformColumn> bins = envelope.Bins();
        ASSERT_EQ(bins.size(), envelope.BinCount()) << "length " << length;
        // Once merging has begun, more than half the capacity must still be in use. For 65 samples
        // and a capacity of 64, that means bins two samples wide: 33 of them, the last with a
        // single sample.
        EXPECT_GT(bins.size(), length > kCapacity ? kCapacity / 2 : 0) << "length " << length;
        EXPECT_LE(bins.size(), kCapacity) << "length " << length;
        const std::size_t width = envelope.BinWidth();
        for (std::size_t b = 0; b < bins.size(); ++b) {
            const WaveformColumn expected =
                DirectColumn(samples, b * width, std::min(length, (b + 1) * width));
            EXPECT_EQ(bins[b].min, expected.min) << "length " << length << ", bin " << b;
            EXPECT_EQ(bins[b].max, expected.max) << "length " << length << ", bin " << b;
            EXPECT_NEAR(bins[b].rms, expected.rms, 1e-6) << "length " << length << ", bin " << b;
        }
    }
}

// The page's worst case: an hour of song one sample past a merge keeps just over half the
// capacity, and that is still 10 bins a second.
TEST(WaveformEnvelopeTest, PageCapacityKeepsTenBinsASecondForAnHour) {
    constexpr std::uint64_t kRate = 10240;  // an hour is the capacity times 512 samples
    constexpr std::uint64_t kHour = 3600 * kRate;
    const std::vector<std::int16_t> chunk(kRate, 1000);
    WaveformEnvelope envelope(WaveformEnvelope::kPageBinCapacity);
    for (std::uint64_t fed = 0; fed < kHour; fed += chunk.size()) envelope.Feed(chunk);
    // The hour fills every bin exactly, so the next sample has to force a merge.
    ASSERT_EQ(envelope.BinCount(), WaveformEnvelope::kPageBinCapacity);
    envelope.Feed(std::span<const std::int16_t>(chunk.data(), 1));
    // Bins times rate over samples is bins per second. The capacity is 36,864,000 / 512 = 72,000,
    // so the merge leaves 36,000 bins and the new sample opens one more: 36,001 over an hour is
    // just above 10.
    EXPECT_GE(static_cast<double>(envelope.BinCount()) * kRate / envelope.SampleCount(), 10.0);
    // Twice as long: no more bins than the capacity.
    for (std::uint64_t fed = 1; fed < kHour; fed += chunk.size()) envelope.Feed(chunk);
    // The second loop began at 1 for the sample already fed, so the stream is now two hours and
    // one sample long.
    EXPECT_LE(envelope.BinCount(), WaveformEnvelope::kPageBinCapacity);
}

// Exactly the sum of the squares, at every length past the eight-at-a-time loop and at the
// extremes, where two squares of the lowest sample fill 32 bits.
TEST(SumOfSquaresTest, ExactAtEveryLengthAndAtTheExtremes) {
    const std::vector<std::int16_t> signal = TestSignal(300);
    // The square of -32768 is 2^30, so two of them make 2^31, one more than a signed 32-bit sum
    // can hold.
    const std::vector<std::int16_t> lowest(300, INT16_MIN);
    std::vector<std::int16_t> mixed(300);
    for (std::size_t i = 0; i < mixed.size(); ++i) mixed[i] = i % 3 == 0 ? INT16_MAX : INT16_MIN;
    const std::vector<std::int16_t>& both = mixed;
    for (const std::vector<std::int16_t>* samples : {&signal, &lowest, &both}) {
        for (std::size_t length = 0; length <= samples->size(); ++length) {
            // Summed in 64 bits, since 300 squares of 2^30 go far beyond 32 bits.
            std::int64_t expected = 0;
            for (std::size_t i = 0; i < length; ++i)
                expected += std::int64_t{(*samples)[i]} * (*samples)[i];
            ASSERT_EQ(SumOfSquares(samples->data(), length), expected) << length;
        }
    }
    // Unaligned starts.
    EXPECT_EQ(SumOfSquares(lowest.data() + 1, 17), 17 * (std::int64_t{1} << 30));
}

TEST(WaveformEnvelopeTest, EmptyAndTinyStreams) {
    WaveformEnvelope empty;
    EXPECT_EQ(empty.SampleCount(), 0u);
    // Asking for 100 columns of nothing gives none, not 100 silent ones.
    EXPECT_TRUE(empty.Columns(100).empty());

    // More columns than samples: every column shows one real sample, in order.
    WaveformEnvelope tiny;
    const std::vector<std::int16_t> samples{-16384, 0, 16384};
    tiny.Feed(samples);
    const std::vector<WaveformColumn> columns = tiny.Columns(10);
    ASSERT_EQ(columns.size(), 10u);
    EXPECT_EQ(columns.front().min, -0.5f);
    // For a single sample the root mean square is its absolute value, so -0.5 gives 0.5.
    EXPECT_EQ(columns.front().rms, 0.5f);
    EXPECT_EQ(columns.back().max, 0.5f);
    for (const WaveformColumn& column : columns) {
        // The three samples all differ, so equal extremes mean that the column covers just one of
        // them.
        EXPECT_EQ(column.min, column.max);
    }
}

TEST(WaveformEnvelopeTest, CapacityIsEvenAndAtLeastTwo) {
    // Odd requests round up and very small ones become two, so a full set of bins can be merged in
    // pairs with none left over.
    const struct {
        std::size_t asked;
        std::size_t expected;
    } cases[] = {{0, 2}, {1, 2}, {3, 4}, {4096, 4096}};
    for (const auto& c : cases) {
        WaveformEnvelope envelope(c.asked);
        EXPECT_EQ(envelope.BinCapacity(), c.expected) << "asked " << c.asked;
        envelope.Feed(TestSignal(1000));
        // With room for only two bins, 1000 samples force merge after merge, and the total must
        // still count every sample.
        EXPECT_LE(envelope.BinCount(), c.expected) << "asked " << c.asked;
        EXPECT_EQ(envelope.SampleCount(), 1000u);
    }
}

}  // namespace
