// How the command line's words become options, in particular where "--labels" takes the
// next word as its path and where it leaves it to be an input.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "CommandLine.h"
#include "TestSupport.h"

namespace {

// Lays the words out as main receives them: a program name first and a null pointer after the
// last, which the count leaves out. Parse({"-o"}) passes a count of 2 and three pointers.
ParseOutcome Parse(std::vector<std::string> words) {
    words.insert(words.begin(), "musicanalyse");
    std::vector<char*> argv;
    // The pointers lead into the strings of words, so they are taken after the insertion above,
    // which moves the strings, and nothing may change words before the parser returns.
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    return ParseCommandLine(static_cast<int>(words.size()), argv.data());
}

// A labelsPath of nullopt stands for "--labels" given without a path of its own. The word
// EXISTING_DIR, in words and in labelsPath, is replaced by the test with a directory it has made.
struct LabelsCase {
    const char* name;
    std::vector<std::string> words;
    std::optional<std::string> labelsPath;
    std::vector<std::string> inputs;
};

class LabelsWord : public ::testing::TestWithParam<LabelsCase> {};

TEST_P(LabelsWord, IsAPathOnlyWhenItPlainlyNamesOne) {
    const LabelsCase& c = GetParam();
    tavlotest::TempDir dir;
    // Made before parsing, because the case existing_directory has neither a slash at the end nor
    // a file extension to mark its word as a path; what sets it apart is that it exists.
    std::filesystem::create_directory(dir / "marks");
    std::vector<std::string> words = c.words;
    for (auto& word : words)
        if (word == "EXISTING_DIR") word = (dir / "marks").string();

    const ParseOutcome outcome = Parse(words);
    ASSERT_TRUE(outcome.run) << "exit code " << outcome.exitCode;
    EXPECT_TRUE(outcome.run->labels);
    std::optional<std::string> expectedPath = c.labelsPath;
    // An empty optional compares unequal to a string, so the cases without a path pass through
    // here unchanged.
    if (expectedPath == "EXISTING_DIR") expectedPath = (dir / "marks").string();
    EXPECT_EQ(outcome.run->labelsPath, expectedPath);
    EXPECT_EQ(outcome.run->inputs, c.inputs);
}

INSTANTIATE_TEST_SUITE_P(
    Words, LabelsWord,
    ::testing::Values(
        LabelsCase{"song_stays_an_input", {"--labels", "song.wav"}, std::nullopt, {"song.wav"}},
        LabelsCase{"text_file", {"--labels", "marks.txt", "song.wav"}, "marks.txt", {"song.wav"}},
        LabelsCase{"directory_by_slash", {"--labels", "out/", "song.wav"}, "out/", {"song.wav"}},
        LabelsCase{"existing_directory",
                   {"--labels", "EXISTING_DIR", "song.wav"},
                   "EXISTING_DIR",
                   {"song.wav"}},
        LabelsCase{"with_equals", {"--labels=marks.lab", "song.wav"}, "marks.lab", {"song.wav"}},
        LabelsCase{
            "option_follows", {"--labels", "-o", "out/", "song.wav"}, std::nullopt, {"song.wav"}},
        LabelsCase{"last_word", {"song.wav", "--labels"}, std::nullopt, {"song.wav"}}),
    [](const auto& info) { return std::string(info.param.name); });

// "--labels" as the last word must not hide that there is no input; with "--demo" the same empty
// list of inputs is accepted.
TEST(CommandLine, NoInputIsAUsageErrorAndTheDemoIsAskedFor) {
    testing::internal::CaptureStderr();
    const ParseOutcome none = Parse({"--labels"});
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(none.run);
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_NE(message.find("no input given"), std::string::npos) << message;

    const ParseOutcome demo = Parse({"--demo", "--labels"});
    ASSERT_TRUE(demo.run);
    EXPECT_TRUE(demo.run->demo);
    EXPECT_TRUE(demo.run->inputs.empty());
}

TEST(CommandLine, UsageErrorsExitWithTwo) {
    for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
             {"--jobs", "0", "a.wav"},
             {"--packet-frames", "0", "a.wav"},
             {"--no-such-option"},
             {"-o"},
             {"-o", "-", "--json", "a.wav"},
             {"-o", "-", "--manifest", "m.jsonl", "a.wav"},
             {"-o", "-", "--skip-up-to-date", "a.wav"},
             {"--view-audio", "none", "a.wav"},
             {"--view", "a.html", "--view-audio", "loud", "a.wav"}}) {
        // Captured per case, so that the message checked below is the one this case wrote.
        testing::internal::CaptureStderr();
        const ParseOutcome outcome = Parse(words);
        const std::string message = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(outcome.run) << words[0];
        EXPECT_EQ(outcome.exitCode, 2) << words[0];
        // rfind with position 0 can match nowhere but at the start, so this asks whether the
        // message begins with the program's name.
        EXPECT_EQ(message.rfind("musicanalyse: ", 0), 0u) << message;
    }
}

// Packets below the floor only multiply the per-packet statistics: refused, naming the floor.
TEST(CommandLine, PacketSizesBelowTheFloorAreUsageErrors) {
    // 255 is the largest size refused and 256, parsed below, the smallest accepted, so a floor
    // moved by one in either direction fails.
    for (const char* frames : {"1", "255"}) {
        testing::internal::CaptureStderr();
        const ParseOutcome outcome = Parse({"--packet-frames", frames, "a.wav"});
        const std::string message = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(outcome.run) << frames;
        EXPECT_EQ(outcome.exitCode, 2) << frames;
        EXPECT_NE(message.find("256"), std::string::npos) << message;
    }
    const ParseOutcome floor = Parse({"--packet-frames", "256", "a.wav"});
    ASSERT_TRUE(floor.run);
    EXPECT_EQ(floor.run->packetFrames, 256);
}

}  // namespace
