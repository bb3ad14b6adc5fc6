// The data file reader on arbitrary bytes. Whatever it accepts must be something the writer
// can write again, and that text must read back to the very same bits.
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "datastore/DataFileFormat.h"

namespace {

bool SameBits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }
bool SameBits(double a, double b) {
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!SameBits(a[i], b[i])) return false;
    }
    return true;
}

bool SameBits(const TimedSeries& a, const TimedSeries& b) {
    return SameBits(a.time, b.time) && SameBits(a.value, b.value);
}

bool SameBits(const MusicAnalysisData& a, const MusicAnalysisData& b) {
    return SameBits(a.tempo, b.tempo) && SameBits(a.cutHints, b.cutHints) &&
           SameBits(a.flashHints, b.flashHints) && SameBits(a.loudness, b.loudness) &&
           a.sampleMin == b.sampleMin && a.sampleMax == b.sampleMax &&
           SameBits(a.meanPacketMean, b.meanPacketMean) &&
           SameBits(a.meanPacketVar, b.meanPacketVar);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    MusicAnalysisData parsed;
    std::string error;
    if (!ParseDataFile(text, parsed, error)) {
        if (error.empty()) std::abort();  // a refusal must say why
        return 0;
    }
    std::string written;
    if (!FormatDataFile(parsed, written).ok()) std::abort();
    MusicAnalysisData reread;
    if (!ParseDataFile(written, reread, error)) std::abort();
    if (!SameBits(parsed, reread)) std::abort();
    return 0;
}
