/*
 * Splits an input list among runs by striding: a shard takes the input at its own index and then
 * each one `count` places further on. TakeShard relies on what ParseShard checks, a count of at
 * least 1, since a step of 0 would never reach the end.
 */
#include "Shard.h"

#include <charconv>

namespace {

// Shard counts beyond this are surely a typing error, and stay far from overflow.
constexpr unsigned kMostShards = 1000000000;

std::optional<unsigned> ParseNumber(std::string_view digits) {
    // Ten digits are enough for the limit itself, and their largest value, 9999999999, fits the
    // unsigned long long below, so from_chars cannot overflow.
    if (digits.empty() || digits.size() > 10) return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    unsigned long long value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (value > kMostShards) return std::nullopt;
    return static_cast<unsigned>(value);
}

}  // namespace

std::optional<Shard> ParseShard(std::string_view text, std::string& why) {
    const size_t slash = text.find('/');
    // Without a slash this parses the whole text, but count is then nullopt, so "3" is still
    // refused.
    const auto index = ParseNumber(text.substr(0, slash));
    const auto count =
        slash == std::string_view::npos ? std::nullopt : ParseNumber(text.substr(slash + 1));
    if (!index || !count) {
        why = "--shard takes K/N, two whole numbers such as 0/4, not \"" + std::string(text) + "\"";
        return std::nullopt;
    }
    if (*count == 0) {
        why = "--shard " + std::string(text) + ": the number of shards must be at least 1";
        return std::nullopt;
    }
    if (*index >= *count) {
        why = "--shard " + std::string(text) + ": shards are numbered 0 to " +
              std::to_string(*count - 1);
        return std::nullopt;
    }
    return Shard{*index, *count};
}

std::vector<std::string> TakeShard(const std::vector<std::string>& inputs, Shard shard) {
    std::vector<std::string> taken;
    // Index 1 of 4 over ten inputs takes positions 1, 5 and 9; an index past the end takes
    // nothing.
    for (size_t i = shard.index; i < inputs.size(); i += shard.count) taken.push_back(inputs[i]);
    return taken;
}
