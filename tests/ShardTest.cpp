// Shards of a sorted input list: the forms --shard takes and refuses, and that N shards
// cover every input exactly once.
#include <gtest/gtest.h>

#include <map>

#include "Shard.h"

namespace {

TEST(ParseShard, TakesKOfN) {
    std::string why;
    // The index counts from 0, so 999/1000 is the last shard of a thousand. A leading zero changes
    // nothing: 06/7 gives index 6.
    for (auto [text, index, count] :
         {std::tuple{"0/1", 0u, 1u}, std::tuple{"2/3", 2u, 3u}, std::tuple{"06/7", 6u, 7u},
          std::tuple{"999/1000", 999u, 1000u}}) {
        const auto shard = ParseShard(text, why);
        ASSERT_TRUE(shard) << text << ": " << why;
        EXPECT_EQ(shard->index, index) << text;
        EXPECT_EQ(shard->count, count) << text;
    }
}

TEST(ParseShard, RefusesWhatIsNotAShardAndSaysWhy) {
    // 3/3 is the first index past the end, since three shards are 0, 1 and 2. The count in
    // 0/99999999999 does not fit in 32 bits.
    for (const char* text : {"3/3", "4/3", "0/0", "", "/", "1", "1/", "/3", "-1/3", "1/-3", "+1/3",
                             "1/3/5", " 1/3", "1/3 ", "a/b", "1.0/3", "0/99999999999", "0x1/3"}) {
        std::string why;
        EXPECT_FALSE(ParseShard(text, why)) << '"' << text << '"';
        EXPECT_NE(why.find("--shard"), std::string::npos) << '"' << text << "\": " << why;
    }
}

class ShardCover : public ::testing::TestWithParam<unsigned> {};

TEST_P(ShardCover, EveryInputFallsInExactlyOneShard) {
    const unsigned count = GetParam();
    std::vector<std::string> inputs;
    for (int i = 0; i < 20; ++i) inputs.push_back("song" + std::to_string(100 + i) + ".mp3");
    std::map<std::string, int> seen;
    for (unsigned index = 0; index < count; ++index) {
        const auto shard = TakeShard(inputs, {index, count});
        // Shards differ in size by one at most: every task gets a fair part.
        EXPECT_GE(shard.size(), inputs.size() / count) << index;
        // With 20 inputs and 7 shards, 20 / 7 is 2: shards 0 to 5 get three inputs and shard 6
        // gets two.
        EXPECT_LE(shard.size(), inputs.size() / count + 1) << index;
        for (size_t j = 0; j < shard.size(); ++j) {
            ++seen[shard[j]];
            // Inputs are dealt out in turn, so shard 2 of 3 holds inputs 2, 5, 8 and so on.
            EXPECT_EQ(shard[j], inputs[index + j * count]);
        }
    }
    // The size shows a lost input, the counts below a doubled one.
    ASSERT_EQ(seen.size(), inputs.size());
    for (const auto& [input, times] : seen) EXPECT_EQ(times, 1) << input;
}

INSTANTIATE_TEST_SUITE_P(Counts, ShardCover, ::testing::Values(1u, 2u, 3u, 7u));

TEST(TakeShard, AShardBeyondTheListIsEmpty) { EXPECT_TRUE(TakeShard({"a", "b"}, {5, 7}).empty()); }

}  // namespace
