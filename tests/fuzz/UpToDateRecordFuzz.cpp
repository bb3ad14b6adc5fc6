// The up-to-date record reader on arbitrary bytes. A record it accepts, written again as a
// run writes it, must read back field for field and bit for bit, so that a record never
// decides differently the second time it is read; and a record of a path's length stays
// within the bound the reader puts on records.
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "library/BoundedRead.h"
#include "library/InputList.h"
#include "library/UpToDateRecord.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

bool SameBits(double a, double b) {
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

bool Same(const UpToDateRecord& a, const UpToDateRecord& b) {
    return a.input == b.input && a.stamp == b.stamp && a.settings == b.settings &&
           a.dataSha256 == b.dataSha256 && a.labelsSha256 == b.labelsSha256 &&
           a.plotSha256 == b.plotSha256 && a.pcmSha256 == b.pcmSha256 &&
           a.plotBeats == b.plotBeats && a.outputs == b.outputs && SameBits(a.tempo, b.tempo) &&
           SameBits(a.durationSeconds, b.durationSeconds);
}

size_t TextsSize(const UpToDateRecord& r) {
    size_t size = r.settings.programVersion.size() + r.dataSha256.size() +
                  r.labelsSha256.value_or("").size() + r.plotSha256.value_or("").size() +
                  r.pcmSha256.value_or("").size();
    for (const auto& output : r.outputs) {
        size += output.planned.path.native().size() + output.sha256.size();
        for (const auto& [name, value] : output.planned.settings)
            size += name.size() + value.size();
    }
    return size;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto record = ParseUpToDateRecord(text);
    if (!record) return 0;
    const std::string written = UpToDateRecordText(*record);
    Require(!written.empty() && written.back() == '\n');
    // Records are written for paths (at most kLongestListedPath bytes) and hashes: such a
    // record always fits the reader's bound.
    if (record->input.size() <= kLongestListedPath && TextsSize(*record) <= 1024)
        Require(written.size() <= kLargestRecord);
    if (written.size() > kLargestRecord) return 0;
    const auto again = ParseUpToDateRecord(written);
    Require(again.has_value());
    Require(Same(*record, *again));
    return 0;
}
