// Streaming peak/RMS summary of a mono 16-bit signal in a fixed number of bins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// One column of the summary, in full-scale units (-1..1).
struct WaveformColumn {
    float min = 0.0f;
    float max = 0.0f;
    float rms = 0.0f;
};

// Keeps min, max and sum of squares per bin of `BinWidth()` samples. The stream length need not
// be known: when every bin is full, neighbouring pairs merge and the bin width doubles, so memory
// stays at `binCapacity` bins however long the song is.
class WaveformEnvelope {
  public:
    static constexpr std::size_t kDefaultBinCapacity = 4096;
    // For a page that plays the song: once bins merge there are always more than half the
    // capacity, so up to an hour of song keeps at least 10 bins a second; longer songs get
    // wider bins, and the page stays the same size.
    static constexpr std::size_t kPageBinCapacity = 72000;

    // binCapacity is rounded up to an even number of at least 2.
    explicit WaveformEnvelope(std::size_t binCapacity = kDefaultBinCapacity);

    // Appends samples; chunks may have any size, the result does not depend on the cutting.
    void Feed(std::span<const std::int16_t> samples);

    std::uint64_t SampleCount() const { return m_sampleCount; }
    std::size_t BinCount() const { return m_bins.size(); }
    std::size_t BinCapacity() const { return m_capacity; }
    std::uint64_t BinWidth() const { return m_binWidth; }

    // The stream resampled to `columnCount` columns, each an equal share of the samples (with
    // more columns than bins, neighbouring columns repeat a bin). Empty when nothing was fed.
    std::vector<WaveformColumn> Columns(std::size_t columnCount) const;

    // Every bin as it stands, in order: bin i holds samples [i * BinWidth(), (i + 1) *
    // BinWidth()), the last one up to SampleCount().
    std::vector<WaveformColumn> Bins() const;

  private:
    struct Bin {
        std::int16_t min;
        std::int16_t max;
        double sumSquares;
        std::uint64_t count;
    };

    void StartBin();
    void MergePairs();
    // Bins [first, last) summed into one column.
    WaveformColumn Combine(std::uint64_t first, std::uint64_t last) const;

    std::size_t m_capacity;
    std::uint64_t m_binWidth = 1;
    std::uint64_t m_sampleCount = 0;
    std::vector<Bin> m_bins;
};
