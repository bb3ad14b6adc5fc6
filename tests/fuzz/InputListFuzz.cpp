// The input-list reader on arbitrary bytes, in both forms (the first byte's low bit: lines or
// NUL-separated entries), fed in chunks of varying size (from the second byte) as a pipe
// delivers them. However the bytes arrive, the reader must take exactly the list's non-empty
// entries, unchanged, or refuse it for the reasons it documents; and the sorted inputs cut
// from what it took must be normal, sorted and unique.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "library/InputList.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

// What the list holds, split without the reader: its non-empty entries, and whether one of
// them makes the list unreadable.
struct Expected {
    std::vector<std::string> paths;
    bool refused = false;
};

Expected Split(std::string_view bytes, char separator) {
    Expected expected;
    size_t at = 0;
    while (at <= bytes.size()) {
        size_t end = bytes.find(separator, at);
        if (end == std::string_view::npos) end = bytes.size();
        const std::string_view entry = bytes.substr(at, end - at);
        if (entry.size() > kLongestListedPath ||
            (separator != '\0' && entry.find('\0') != std::string_view::npos)) {
            expected.refused = true;
            return expected;
        }
        if (!entry.empty()) expected.paths.emplace_back(entry);
        at = end + 1;
    }
    return expected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const char separator = (data[0] & 1) ? '\0' : '\n';
    uint32_t chunkSeed = data[1];
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);

    PathListReader reader(separator);
    for (size_t at = 0; at < bytes.size();) {
        chunkSeed = chunkSeed * 1103515245u + 12345u;
        const size_t chunk = 1 + (chunkSeed >> 16) % 300;
        if (!reader.Feed(bytes.substr(at, chunk))) break;
        at += chunk;
    }
    const bool taken = reader.Error().empty() && reader.Finish();

    const PathList whole = ParsePathList(bytes, separator);
    Require(whole.error.empty() == taken);
    Require(whole.error == reader.Error());
    const Expected expected = Split(bytes, separator);
    Require(expected.refused == !taken);
    if (!taken) return 0;
    Require(whole.paths == expected.paths);
    Require(reader.Paths() == expected.paths);

    const std::vector<std::string> inputs = SortedUniqueInputs(whole.paths);
    Require(inputs.size() <= whole.paths.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
        Require(!inputs[i].empty() && inputs[i] != "-");
        Require(NormaliseInputPath(inputs[i]) == inputs[i]);
        Require(inputs[i].find("//") == std::string::npos);
        if (i > 0) Require(inputs[i - 1] < inputs[i]);
    }
    return 0;
}
