// One shard of a library's input list: the inputs whose position i in the sorted list has
// i mod count = index, so that the runs with index 0 to count-1 cover every input once.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct Shard {
    unsigned index = 0;
    unsigned count = 1;
};

// "K/N" with decimal K and N, 0 <= K < N. Anything else is nullopt, and `why` says what is
// wrong with it.
std::optional<Shard> ParseShard(std::string_view text, std::string& why);

std::vector<std::string> TakeShard(const std::vector<std::string>& inputs, Shard shard);
