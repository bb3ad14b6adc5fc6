// The loudness scale a host chooses for one analyser object (IMediaAnalyserLoudness): the
// results of the call, and that a choice is used instead of the switch file, whichever way
// the switch stands, while without one the switch file decides as it always has.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "AnalyserObject.h"
#include "DirectAnalysis.h"
#include "FakeMediaSample.h"
#include "PcmPushSource.h"
#include "TestSupport.h"

namespace {

constexpr int kRate = 22050;
constexpr const char* kDecibelSwitch = "DecibelLoudnessNormalization.txt";

// Three seconds of noise whose level rises and falls twice, as the packets the pin takes.
std::vector<SamplePacket> SongPackets() {
    std::vector<int16_t> song(3 * kRate);
    uint32_t noise = 0x1234567u;
    for (size_t i = 0; i < song.size(); ++i) {
        noise = noise * 1664525u + 1013904223u;
        const double level = 0.55 + 0.45 * std::sin(4.0 * M_PI * double(i) / double(song.size()));
        song[i] = static_cast<int16_t>(level * (int32_t(noise >> 16) - 32768) * 0.5);
    }
    std::vector<SamplePacket> packets;
    for (size_t at = 0; at < song.size(); at += 4096)
        packets.emplace_back(song.begin() + at, song.begin() + std::min(song.size(), at + 4096));
    return packets;
}

// The song's duration as the pin takes it: the last stop time.
float SongSeconds(const std::vector<SamplePacket>& packets) {
    int64_t frames = 0;
    for (const auto& packet : packets) frames += static_cast<int64_t>(packet.size());
    return static_cast<float>(static_cast<double>(frames * 10000000 / kRate) * 0.0000001);
}

// Runs the packets through an analyser object, after the given SetLoudnessScale calls; the
// hand-off.
MusicAnalysisData AnalyseThroughObject(const std::vector<SamplePacket>& packets,
                                       const std::vector<int32_t>& choices) {
    AnalyserObject analyser;
    const auto record = analyser.RecordHandOffs();
    for (const int32_t scale : choices) analyser.object().SetLoudnessScale(scale);
    const CMediaType type = PcmMediaType(1, kRate);
    EXPECT_EQ(S_OK, analyser.pin().SetMediaType(&type));
    int64_t frames = 0;
    for (const SamplePacket& packet : packets) {
        const int64_t end = frames + static_cast<int64_t>(packet.size());
        FakeMediaSample sample =
            FakeMediaSample::WithSamples(packet, frames * 10000000 / kRate, end * 10000000 / kRate);
        EXPECT_EQ(S_OK, analyser.pin().Receive(&sample));
        frames = end;
    }
    analyser.pin().EndOfStream();
    return record->data;
}

TEST(LoudnessScaleChoice, TheObjectAnswersForTheInterface) {
    AnalyserObject analyser;
    void* loudness = nullptr;
    ASSERT_EQ(S_OK, analyser.fileSink()->QueryInterface(IID_IMediaAnalyserLoudness, &loudness));
    EXPECT_EQ(static_cast<IMediaAnalyserLoudness*>(&analyser.object()), loudness);
    void* identity = nullptr;
    ASSERT_EQ(S_OK, static_cast<IMediaAnalyserLoudness*>(loudness)->QueryInterface(IID_IUnknown,
                                                                                   &identity));
    void* objectIdentity = nullptr;
    ASSERT_EQ(S_OK, analyser.fileSink()->QueryInterface(IID_IUnknown, &objectIdentity));
    EXPECT_EQ(identity, objectIdentity);
    static_cast<IUnknown*>(identity)->Release();
    static_cast<IUnknown*>(objectIdentity)->Release();
    static_cast<IUnknown*>(loudness)->Release();
}

TEST(LoudnessScaleChoice, EveryResultOfTheCall) {
    AnalyserObject analyser;
    CMusicAnalyser& object = analyser.object();
    EXPECT_EQ(S_OK, object.SetLoudnessScale(TAVLO_LOUDNESS_DECIBEL));
    EXPECT_EQ(S_OK, object.SetLoudnessScale(TAVLO_LOUDNESS_RANK));
    for (const int32_t unknown : {2, -1, 0x7FFFFFFF})
        EXPECT_EQ(E_INVALIDARG, object.SetLoudnessScale(unknown)) << unknown;
    const CMediaType type = PcmMediaType(1, kRate);
    ASSERT_EQ(S_OK, analyser.pin().SetMediaType(&type));
    FakeMediaSample sample = FakeMediaSample::WithSamples({100, -100, 50, 0}, 0, 1814);
    ASSERT_EQ(S_OK, analyser.pin().Receive(&sample));
    EXPECT_EQ(S_OK, object.SetLoudnessScale(TAVLO_LOUDNESS_DECIBEL));  // while streaming
    analyser.pin().EndOfStream();
    EXPECT_EQ(VFW_E_WRONG_STATE, object.SetLoudnessScale(TAVLO_LOUDNESS_RANK));
    EXPECT_EQ(E_INVALIDARG, object.SetLoudnessScale(7));  // the value is judged first
}

struct ChoiceCase {
    const char* name;
    bool switchFile;               // "C:\TavloDebug\DecibelLoudnessNormalization.txt" exists
    std::vector<int32_t> choices;  // SetLoudnessScale calls before the stream
    bool decibel;                  // the curve expected
};
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class LoudnessScaleChoiceOf : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(LoudnessScaleChoiceOf, ObjectTakesTheChoiceOverTheSwitchFile) {
    const ChoiceCase& c = GetParam();
    const std::vector<SamplePacket> packets = SongPackets();
    const float seconds = SongSeconds(packets);
    // The references: the engine alone, the switch file deciding.
    std::optional<MusicAnalysisData> rank, decibel;
    {
        tavlotest::ScopedDriveC drive;
        rank = AnalyseDirectly(float(kRate), packets, seconds);
        drive.CreateDebugDir();
        drive.CreateDebugFile(kDecibelSwitch);
        decibel = AnalyseDirectly(float(kRate), packets, seconds);
    }
    ASSERT_NE(rank->loudness, decibel->loudness);

    tavlotest::ScopedDriveC drive;
    if (c.switchFile) {
        drive.CreateDebugDir();
        drive.CreateDebugFile(kDecibelSwitch);
    }
    MusicAnalysisData analysed = AnalyseThroughObject(packets, c.choices);
    const MusicAnalysisData& expected = c.decibel ? *decibel : *rank;
    EXPECT_EQ(analysed.loudness, expected.loudness);
    // Only the curve's scale is chosen; the rest of the analysis is the same.
    analysed.loudness = expected.loudness;
    EXPECT_EQ(analysed.tempo, expected.tempo);
    EXPECT_EQ(analysed.cutHints, expected.cutHints);
}

INSTANTIATE_TEST_SUITE_P(
    Choices, LoudnessScaleChoiceOf,
    ::testing::Values(
        ChoiceCase{"NoneWithoutTheSwitch", false, {}, false},
        ChoiceCase{"NoneWithTheSwitch", true, {}, true},
        ChoiceCase{"DecibelWithoutTheSwitch", false, {TAVLO_LOUDNESS_DECIBEL}, true},
        ChoiceCase{"RankWithTheSwitch", true, {TAVLO_LOUDNESS_RANK}, false},
        ChoiceCase{
            "TheLastChoiceCounts", true, {TAVLO_LOUDNESS_DECIBEL, TAVLO_LOUDNESS_RANK}, false},
        ChoiceCase{"ARefusedValueKeepsTheChoice", false, {TAVLO_LOUDNESS_DECIBEL, 5}, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
