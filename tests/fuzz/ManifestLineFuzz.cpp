// The manifest line reader on arbitrary bytes. What it accepts must hold what the merge
// relies on (a known status, seconds finite and within bounds), and an entry of what it read
// written again as a run writes it must read back as the same input, status, seconds and
// error.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "library/ManifestMerge.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const auto summary = ReadManifestLine(line);
    if (!summary) return 0;
    Require(std::isfinite(summary->seconds));
    Require(summary->seconds >= 0 && summary->seconds <= kLongestEntrySeconds);

    ManifestEntry entry;
    entry.input = summary->key;
    entry.status = summary->status;
    entry.seconds = summary->seconds;
    entry.error = summary->error;
    const std::string written = ManifestLine(entry);
    Require(!written.empty() && written.back() == '\n');
    Require(written.find('\n') == written.size() - 1);
    const auto again = ReadManifestLine(std::string_view(written).substr(0, written.size() - 1));
    Require(again.has_value());
    Require(again->key == summary->key);
    Require(again->status == summary->status);
    Require(again->seconds == std::round(summary->seconds * 1000) / 1000);
    if (summary->status == ManifestStatus::failed) Require(again->error == summary->error);
    return 0;
}
