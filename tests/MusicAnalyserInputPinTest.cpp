// The input pin on its own: media types, sample intake and the end-of-stream hand-off to
// a recording data store (the pin is not in a graph, so the base class's end of stream
// fails with "not connected" after the hand-off).
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "AnalyserObject.h"
#include "AssertLog.h"
#include "DirectAnalysis.h"
#include "FakeMediaSample.h"
#include "PcmPushSource.h"
#include "datastore/SampleRange.h"

namespace {

// Contains compares whole lines, so this must match the logged text character for character. Two
// tests expect the line to be absent, and a misspelling here would let them pass without checking
// anything. The incomplete-frame test, which expects it to be present, guards the spelling.
constexpr const char* kDivisibilityCheck =
    "ASSERT FAILED: (0 == (packetLenInBits % (m_nChannels * m_wBitsPerSample)))";

// Matches a whole logged line, not a part of one. An EXPECT_FALSE on the result therefore proves
// something only while the text is spelled as the code under test logs it.
bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// What the store received equals what the engine makes of the same mono packets.
void ExpectHandOffEquals(const HandOffRecord& record, const MusicAnalysisData& expected) {
    EXPECT_EQ(expected, record.data);
}

// Member order matters. m_log is built before the analyser and destroyed after it, so it outlives
// the object whose reports it collects. m_record is initialised from m_analyser and has to follow
// it; this also puts the recording in place before a test body can end the stream.
class InputPinTest : public ::testing::Test {
  protected:
    void Connect(WORD nChannels, DWORD nSamplesPerSec) {
        const CMediaType type = PcmMediaType(nChannels, nSamplesPerSec);
        // A fatal assertion needs a function returning void, and it leaves this helper without
        // leaving the calling test. After a failed Connect the test body still runs on and may
        // fail again for the same reason.
        ASSERT_EQ(S_OK, m_analyser.pin().SetMediaType(&type));
    }
    HRESULT Receive(FakeMediaSample& sample) { return m_analyser.pin().Receive(&sample); }
    HRESULT Receive(const std::vector<int16_t>& values, REFERENCE_TIME start = 0,
                    REFERENCE_TIME stop = 0) {
        // The sample lives on this stack frame and is gone once Receive returns, so these tests
        // also rely on the pin being done with the buffer by then.
        FakeMediaSample sample = FakeMediaSample::WithSamples(values, start, stop);
        return Receive(sample);
    }
    std::pair<REFERENCE_TIME, REFERENCE_TIME> LastTimes() {
        // Starting from -1 shows that the pin wrote both values: a zero in the result comes from
        // the pin and not from this helper.
        REFERENCE_TIME start = -1;
        REFERENCE_TIME stop = -1;
        m_analyser.pin().GetLastSampleTimes(&start, &stop);
        return {start, stop};
    }
    CMusicAnalyserInputPin& pin() { return m_analyser.pin(); }

    tavlotest::AssertLog m_log;
    AnalyserObject m_analyser;
    std::shared_ptr<HandOffRecord> m_record = m_analyser.RecordHandOffs();
};

// ---- Media types -------------------------------------------------------------------------

struct MediaTypeCase {
    const char* name;
    // A factory and not a ready-made type, so that the type with its format block is built while
    // the test runs and not during static initialisation of the table.
    std::function<CMediaType()> make;
    HRESULT expected;
};

CMediaType WithFormatTag(WORD tag) {
    CMediaType type = PcmMediaType(2, 44100);
    // Edits the format block in place and leaves its other fields alone. wFormatTag is the first
    // member of the wave format structures.
    reinterpret_cast<WAVEFORMATEX*>(type.Format())->wFormatTag = tag;
    return type;
}

// The expected codes fall into two groups. PCM with a width or channel count that is not taken
// gives E_FAIL; a wrong major type, format type, format tag or format block gives E_INVALIDARG.
// PCMWAVEFORMAT is the shortest block accepted here, as it ends with wBitsPerSample, while
// WAVEFORMAT stops just before that field. The rates 1000 and 100000 pass here although
// SetMediaType reports them.
const MediaTypeCase kMediaTypes[] = {
    {"Stereo16At44100", [] { return PcmMediaType(2, 44100); }, S_OK},
    {"Mono16At22050", [] { return PcmMediaType(1, 22050); }, S_OK},
    {"RateNotTestedLow", [] { return PcmMediaType(2, 1000); }, S_OK},
    {"RateNotTestedHigh", [] { return PcmMediaType(2, 100000); }, S_OK},
    {"PcmWaveFormatBlock", [] { return PcmMediaType(2, 44100, 16, sizeof(PCMWAVEFORMAT)); }, S_OK},
    {"SubtypeNotTested",
     [] {
         CMediaType type = PcmMediaType(2, 44100);
         type.SetSubtype(&MEDIASUBTYPE_IEEE_FLOAT);
         return type;
     },
     S_OK},
    {"EightBits", [] { return PcmMediaType(2, 44100, 8); }, E_FAIL},
    {"TwentyFourBits", [] { return PcmMediaType(2, 44100, 24); }, E_FAIL},
    {"SixChannels", [] { return PcmMediaType(6, 44100); }, E_FAIL},
    {"NoChannels", [] { return PcmMediaType(0, 44100); }, E_FAIL},
    {"Video",
     [] {
         CMediaType type = PcmMediaType(2, 44100);
         type.SetType(&MEDIATYPE_Video);
         return type;
     },
     E_INVALIDARG},
    {"OtherFormatType",
     [] {
         CMediaType type = PcmMediaType(2, 44100);
         type.SetFormatType(&FORMAT_VideoInfo);
         return type;
     },
     E_INVALIDARG},
    {"NoFormatBlock",
     [] {
         CMediaType type = PcmMediaType(2, 44100);
         // Drops the block but leaves the format type as it was, so the missing block alone causes
         // the refusal.
         type.ResetFormatBuffer();
         return type;
     },
     E_INVALIDARG},
    {"Extensible", [] { return WithFormatTag(WAVE_FORMAT_EXTENSIBLE); }, E_INVALIDARG},
    {"IeeeFloatTag", [] { return WithFormatTag(3); }, E_INVALIDARG},
    // Too short to hold wBitsPerSample: refused instead of read past its end.
    {"WaveFormatBlockOnly", [] { return PcmMediaType(2, 44100, 16, sizeof(WAVEFORMAT)); },
     E_INVALIDARG},
};

class CheckMediaTypeTest : public ::testing::TestWithParam<MediaTypeCase> {};

// Uses a fresh analyser for each row, so no answer can depend on a type that was checked before.
TEST_P(CheckMediaTypeTest, AnswersAsTheTableSays) {
    AnalyserObject analyser;
    const CMediaType type = GetParam().make();
    EXPECT_EQ(GetParam().expected, analyser.pin().CheckMediaType(&type));
}

INSTANTIATE_TEST_SUITE_P(Types, CheckMediaTypeTest, ::testing::ValuesIn(kMediaTypes),
                         [](const auto& info) { return std::string(info.param.name); });

// The rate is checked, reported and used as it is.
class SetMediaTypeRateTest : public InputPinTest, public ::testing::WithParamInterface<DWORD> {};

TEST_P(SetMediaTypeRateTest, ReportsTheRateAndConfiguresTheEngineWithIt) {
    const DWORD rate = GetParam();
    // Connect itself asserts S_OK, so this line also checks that a rate at the limit is reported
    // but not refused.
    Connect(1, rate);
    EXPECT_TRUE(Contains(m_log.Messages(),
                         "ASSERT FAILED: (1000 < m_nSamplesPerSec && 100000 > m_nSamplesPerSec)"));

    const SamplePacket packet = {0, 1000, -1000, 500, 0, 20, -7, 3};
    // Times count units of 100 ns: a stop of 10000 is 1 ms, the 0.001f given to AnalyseDirectly
    // below. The other hand-off tests convert their stop times the same way.
    ASSERT_EQ(S_OK, Receive(packet, 0, 10000));
    pin().EndOfStream();
    ExpectHandOffEquals(*m_record, AnalyseDirectly(float(rate), {packet}, 0.001f));
}

INSTANTIATE_TEST_SUITE_P(OutOfRange, SetMediaTypeRateTest, ::testing::Values(1000u, 100000u));

// The rate check is strict at both ends: the first and the last rate inside pass unreported.
class SetMediaTypeInRangeTest : public InputPinTest, public ::testing::WithParamInterface<DWORD> {};

TEST_P(SetMediaTypeInRangeTest, ReportsNothing) {
    Connect(2, GetParam());
    // The log must be completely empty, so a report from the engine about the rate would fail this
    // test as well as one from the pin.
    EXPECT_TRUE(m_log.Messages().empty());
}

INSTANTIATE_TEST_SUITE_P(Rates, SetMediaTypeInRangeTest, ::testing::Values(1001u, 44100u, 99999u));

// CheckMediaType answers E_INVALIDARG for the same type. The two methods differ on a missing
// block, but agree on one that is too short.
TEST_F(InputPinTest, SetMediaTypeWithoutFormatBlockIsRefusedWithEPointer) {
    CMediaType type = PcmMediaType(2, 44100);
    type.ResetFormatBuffer();
    EXPECT_EQ(E_POINTER, pin().SetMediaType(&type));
}

TEST_F(InputPinTest, SetMediaTypeWithShortFormatBlockIsRefused) {
    const CMediaType type = PcmMediaType(2, 44100, 16, sizeof(WAVEFORMAT));
    EXPECT_EQ(E_INVALIDARG, pin().SetMediaType(&type));
}

TEST_F(InputPinTest, SetMediaTypeReportsChannelsRateAndWidthInTurnButGoesOn) {
    const CMediaType type = PcmMediaType(6, 1000, 24);
    EXPECT_EQ(S_OK, pin().SetMediaType(&type));
    // The engine's own reports on the rate follow the pin's three.
    const auto messages = m_log.Messages();
    // Has to be fatal: with fewer than three messages, begin() + 3 below would run past the end of
    // the vector.
    ASSERT_GE(messages.size(), 3u);
    EXPECT_EQ((std::vector<std::string>{
                  "ASSERT FAILED: (1 == m_nChannels || 2 == m_nChannels)",
                  "ASSERT FAILED: (1000 < m_nSamplesPerSec && 100000 > m_nSamplesPerSec)",
                  "ASSERT FAILED: (16 == m_wBitsPerSample)"}),
              std::vector<std::string>(messages.begin(), messages.begin() + 3));
}

// ---- Sample intake -----------------------------------------------------------------------

struct DownmixCase {
    const char* name;
    // Interleaved 16-bit values, left then right. The mono field holds the average worked out by
    // hand for each pair.
    std::vector<int16_t> stereo;
    SamplePacket mono;
};

// The average is the sum divided by two with C++ integer division. For {-1, -2} the sum is -3 and
// the result -1, where an arithmetic right shift would give -2. For {32767, 32767} the sum is
// 65534, which does not fit 16 bits, so the addition has to be done in a wider type.
const DownmixCase kDownmixes[] = {
    {"Positive", {1, 2}, {1}},
    {"NegativeTruncatesTowardZero", {-1, -2}, {-1}},
    {"LargestStaysInRange", {32767, 32767}, {32767}},
    {"SmallestStaysInRange", {-32768, -32768}, {-32768}},
    {"SeveralFrames",
     {1, 2, -1, -2, 32767, 32767, -32768, -32768, 100, -300},
     {1, -1, 32767, -32768, -100}},
};

class StereoReceiveTest : public InputPinTest, public ::testing::WithParamInterface<DownmixCase> {};

TEST_P(StereoReceiveTest, EngineGetsTheAverageOfBothChannels) {
    Connect(2, 44100);
    // A second packet keeps the stream from being silent whatever the case.
    const std::vector<int16_t> other = {0, 0, 50, 70};
    ASSERT_EQ(S_OK, Receive(GetParam().stereo, 0, 10000));
    // This packet averages to {0, 60}. Its stop time of 20000, and not the first packet's 10000,
    // gives the 0.002 s expected below. The packets are compared as two, not joined into one.
    ASSERT_EQ(S_OK, Receive(other, 10000, 20000));
    pin().EndOfStream();
    ExpectHandOffEquals(*m_record, AnalyseDirectly(44100.0f, {GetParam().mono, {0, 60}}, 0.002f));
}

INSTANTIATE_TEST_SUITE_P(Frames, StereoReceiveTest, ::testing::ValuesIn(kDownmixes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InputPinTest, MonoSamplesReachTheEngineUnchanged) {
    Connect(1, 22050);
    // Holds both 16-bit extremes and odd values, so halving, scaling or clipping on the mono path
    // would change the result.
    const SamplePacket packet = {5, -5, 32767, -32768, 0};
    ASSERT_EQ(S_OK, Receive(packet, 0, 2268));
    pin().EndOfStream();
    ExpectHandOffEquals(*m_record, AnalyseDirectly(22050.0f, {packet}, 0.0002268f));
}

TEST_F(InputPinTest, IncompleteTrailingFrameIsReportedAndIgnored) {
    Connect(2, 44100);
    // A stereo frame is 32 bits and the sample holds 48, which leaves a remainder of 16 and
    // triggers the report. The whole frame averages to (10 + 30) / 2 = 20, and -4 must not reach
    // the engine.
    ASSERT_EQ(S_OK, Receive({10, 30, -4}, 0, 227));  // 6 bytes: one frame and a half
    EXPECT_TRUE(Contains(m_log.Messages(), kDivisibilityCheck));
    pin().EndOfStream();
    ExpectHandOffEquals(*m_record, AnalyseDirectly(44100.0f, {{20}}, 0.0000227f));
}

TEST_F(InputPinTest, EmptySampleIsReportedAndAnEmptyRunHandedOn) {
    Connect(2, 44100);
    ASSERT_EQ(S_OK, Receive(std::vector<int16_t>{}, 0, 0));
    const auto messages = m_log.Messages();
    EXPECT_TRUE(Contains(messages, "ASSERT FAILED: (packetLenInBits > 0)"));
    // The engine's own report shows that the empty run reached it.
    EXPECT_TRUE(Contains(messages, "ASSERT FAILED: (sourceVec.size() > 0)"));
}

// Formats SetMediaType reports but takes: whole frames of the declared size are counted,
// mono and more than two channels give the first values unchanged, and no more 16-bit values
// are read than the sample holds.
struct DeclaredFormatCase {
    const char* name;
    WORD nChannels;
    WORD wBitsPerSample;
    std::vector<int16_t> values;
    SamplePacket mono;
    // Compared for equality, so a row with false also requires that the report is absent.
    bool reportsMonoCheck;
};

// Worked through: six channels, 192 bits / 96 = 2 frames, so the first two values are taken, not
// the first of each frame (1 and 7). 32-bit mono, 64 / 32 = 2 frames, again two values. 8-bit
// mono, 32 / 8 = 4 frames, but the sample holds just two values. 8-bit stereo, 64 / 16 = 4 frames
// would need eight values; the four present make two pairs, averaging 200 and -60.
const DeclaredFormatCase kDeclaredFormats[] = {
    {"SixChannels", 6, 16, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {1, 2}, true},
    {"ThirtyTwoBitMono", 1, 32, {11, -22, 33, -44}, {11, -22}, false},
    {"EightBitMono", 1, 8, {300, -200}, {300, -200}, false},
    {"EightBitStereo", 2, 8, {100, 300, -50, -70}, {200, -60}, false},
};

class DeclaredFormatTest : public InputPinTest,
                           public ::testing::WithParamInterface<DeclaredFormatCase> {};

TEST_P(DeclaredFormatTest, EngineGetsWholeFramesFromWithinTheSample) {
    const DeclaredFormatCase& c = GetParam();
    // Connect cannot be used here because it builds a type of the default width.
    const CMediaType type = PcmMediaType(c.nChannels, 44100, c.wBitsPerSample);
    ASSERT_EQ(S_OK, pin().SetMediaType(&type));
    ASSERT_EQ(S_OK, Receive(c.values, 0, 10000));
    const auto messages = m_log.Messages();
    // Each row is a whole number of frames in its declared format, so the divisibility report
    // would be wrong here.
    EXPECT_FALSE(Contains(messages, kDivisibilityCheck));
    EXPECT_EQ(c.reportsMonoCheck, Contains(messages, "ASSERT FAILED: (1 == m_nChannels)"));
    pin().EndOfStream();
    ExpectHandOffEquals(*m_record, AnalyseDirectly(44100.0f, {c.mono}, 0.001f));
}

INSTANTIATE_TEST_SUITE_P(Formats, DeclaredFormatTest, ::testing::ValuesIn(kDeclaredFormats),
                         [](const auto& info) { return std::string(info.param.name); });

// 256 MiB of stereo is 2^31 bits: more than a signed 32-bit count of bits holds.
TEST_F(InputPinTest, SampleOfMoreBitsThan32BitsHoldIsTakenWhole) {
    constexpr size_t kBytes = size_t{1} << 28;
    // Four bytes make one stereo frame of two 16-bit values, so this is 2^26 frames.
    constexpr size_t kFrames = kBytes / 4;
    // Anonymous memory reads as zeros, and MAP_NORESERVE asks for no swap to be set aside for it.
    // The test gets a 256 MiB sample without filling a vector of that size.
    void* mapping = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(MAP_FAILED, mapping);
    auto* frames = static_cast<int16_t*>(mapping);  // zero pages, but for two frames
    frames[0] = frames[1] = 100;
    // The last frame. If the tail of the sample were cut off, the minimum checked below would be 0
    // and not -50.
    frames[2 * kFrames - 2] = frames[2 * kFrames - 1] = -50;
    Connect(2, 44100);
    FakeMediaSample sample;
    sample.externalData = static_cast<BYTE*>(mapping);
    sample.actualLength = static_cast<LONG>(kBytes);

    // Not fatal on purpose: an ASSERT would leave the test before munmap and keep the mapping.
    EXPECT_EQ(S_OK, Receive(sample));
    // Unmapped before EndOfStream, so the analysis cannot go back to the sample's memory; what it
    // needs has to be taken during Receive.
    munmap(mapping, kBytes);
    const auto messages = m_log.Messages();
    EXPECT_FALSE(Contains(messages, "ASSERT FAILED: (packetLenInBits > 0)"));
    EXPECT_FALSE(Contains(messages, kDivisibilityCheck));
    pin().EndOfStream();
    // The first and the last frame reached the engine, and every frame in between.
    EXPECT_EQ(-50, SampleRangeMin(m_record->sampleRange));
    EXPECT_EQ(100, SampleRangeMax(m_record->sampleRange));
    // The frames average to 100, zeros and -50, a sum of 50 over 2^26 frames in a single packet.
    // Dividing by a power of two is exact in binary floating point, so an equality check is fine.
    // A wrong frame count would change the quotient even with both end frames present.
    EXPECT_EQ(50.0 / double(kFrames), m_record->data.meanPacketMean);
}

TEST_F(InputPinTest, TimesAreZeroBeforeAnySample) {
    EXPECT_EQ(std::make_pair(REFERENCE_TIME{0}, REFERENCE_TIME{0}), LastTimes());
}

TEST_F(InputPinTest, TimesOfTheLastSampleAreKept) {
    Connect(2, 44100);
    ASSERT_EQ(S_OK, Receive({1, 2}, 100, 327));
    // The second sample starts where the first one stopped, so the expected pair can come from
    // neither the first sample nor a mix of the two.
    ASSERT_EQ(S_OK, Receive({1, 2}, 327, 554));
    EXPECT_EQ(std::make_pair(REFERENCE_TIME{327}, REFERENCE_TIME{554}), LastTimes());
}

TEST_F(InputPinTest, StartOnlyTimesAreKept) {
    Connect(1, 44100);
    FakeMediaSample sample = FakeMediaSample::WithSamples({1}, 400, 401);
    // A success code: the start is valid and the stop is a placeholder, by DirectShow convention
    // one unit after the start, hence 400 and 401. The pin keeps both as delivered.
    sample.timeResult = VFW_S_NO_STOP_TIME;
    ASSERT_EQ(S_OK, Receive(sample));
    EXPECT_EQ(std::make_pair(REFERENCE_TIME{400}, REFERENCE_TIME{401}), LastTimes());
}

TEST_F(InputPinTest, SampleWithoutTimesIsProcessedAndTheTimesStay) {
    Connect(1, 44100);
    ASSERT_EQ(S_OK, Receive({7, 8}, 0, 453));
    // The times 999 would show up in LastTimes if the pin took them over despite the failure code.
    // Both packets are analysed, while the duration stays at the first one's stop, 453 units or
    // 0.0000453 s.
    FakeMediaSample untimed = FakeMediaSample::WithSamples({-9, 9}, 999, 999);
    untimed.timeResult = VFW_E_SAMPLE_TIME_NOT_SET;
    ASSERT_EQ(S_OK, Receive(untimed));
    EXPECT_EQ(std::make_pair(REFERENCE_TIME{0}, REFERENCE_TIME{453}), LastTimes());
    pin().EndOfStream();
    ExpectHandOffEquals(*m_record, AnalyseDirectly(44100.0f, {{7, 8}, {-9, 9}}, 0.0000453f));
}

TEST_F(InputPinTest, FailingGetPointerIsPassedOnAfterTheTimesAreRecorded) {
    Connect(1, 44100);
    ASSERT_EQ(S_OK, Receive({7, 8}, 0, 453));
    FakeMediaSample broken = FakeMediaSample::WithSamples({-9, 9}, 453, 906);
    broken.pointerResult = E_UNEXPECTED;
    EXPECT_EQ(E_UNEXPECTED, Receive(broken));
    // The times are stored before the buffer is asked for, so the failed sample still moves the
    // song's end. The duration below is therefore 906 units, 0.0000906 s, although the packet
    // itself is missing from the analysis.
    EXPECT_EQ(std::make_pair(REFERENCE_TIME{453}, REFERENCE_TIME{906}), LastTimes());
    pin().EndOfStream();
    // The engine saw only the first packet.
    ExpectHandOffEquals(*m_record, AnalyseDirectly(44100.0f, {{7, 8}}, 0.0000906f));
}

TEST_F(InputPinTest, SampleBeforeAnyMediaTypeIsRefusedUnread) {
    FakeMediaSample sample = FakeMediaSample::WithSamples({1, 2}, 0, 10);
    EXPECT_EQ(VFW_E_NOT_CONNECTED, Receive(sample));
    EXPECT_EQ(0, sample.getPointerCalls);
}

// For ReceiveCanBlock, S_FALSE is the answer "does not block".
TEST_F(InputPinTest, ReceiveDoesNotBlock) { EXPECT_EQ(S_FALSE, pin().ReceiveCanBlock()); }

// ---- End of stream -----------------------------------------------------------------------

TEST_F(InputPinTest, HandOffReachesTheStoreInOrder) {
    // Both names are set before the stream ends, because the store receives them during the
    // hand-off.
    m_analyser.fileSink()->SetFileName(L"/songs/one.mmdf", nullptr);
    m_analyser.analyser()->SetSecondFileName(L"/songs/one.labels");
    Connect(2, 44100);
    std::vector<int16_t> stereo;
    SamplePacket mono;
    // Left runs through -1000..999 and right through -1500..1499 with different steps, so swapped
    // or dropped channels would change the average. 4410 frames at 44100 Hz last 0.1 s, which
    // matches the stop time of 1000000.
    for (int i = 0; i < 4410; ++i) {
        const auto left = static_cast<int16_t>((i * 37) % 2000 - 1000);
        const auto right = static_cast<int16_t>((i * 91) % 3000 - 1500);
        stereo.insert(stereo.end(), {left, right});
        mono.push_back(static_cast<int16_t>((left + right) / 2));
    }
    ASSERT_EQ(S_OK, Receive(stereo, 0, 1000000));

    // The base class fails outside a graph; the hand-off has happened all the same.
    EXPECT_EQ(VFW_E_NOT_CONNECTED, pin().EndOfStream());

    // An exact comparison, order included: Save comes after all the setters, and the store is
    // already destroyed when EndOfStream returns. A new or moved setter call has to be entered
    // here.
    EXPECT_EQ((std::vector<std::string>{"SetTempo", "SetCutHints", "SetFlashHints", "SetLoudness",
                                        "SetSampleRange", "SetPacketStatistics", "Save", "~store"}),
              m_record->Events());
    EXPECT_EQ(L"/songs/one.mmdf", m_record->fileName);
    EXPECT_EQ(L"/songs/one.labels", m_record->secondFileName);
    ExpectHandOffEquals(*m_record, AnalyseDirectly(44100.0f, {mono}, 0.1f));
}

TEST_F(InputPinTest, SampleRangeTravelsAsTwoHalves) {
    Connect(1, 44100);
    ASSERT_EQ(S_OK, Receive({-5, 7, 0}, 0, 680));
    pin().EndOfStream();
    // The maximum is in the high 16 bits and the minimum in the low 16 bits: 7 is 0x0007 and -5 is
    // 0xFFFB in two's complement.
    EXPECT_EQ(int32_t{0x0007FFFB}, m_record->sampleRange);
}

TEST_F(InputPinTest, SeriesAreReleasedBeforeTheStore) {
    Connect(1, 44100);
    ASSERT_EQ(S_OK, Receive({-5, 7, 0}, 0, 680));
    pin().EndOfStream();
    // Without a store there would have been no destruction to observe, and the flag below would
    // say nothing.
    ASSERT_EQ(1, m_record->storesCreated);
    EXPECT_FALSE(m_record->seriesAliveAtStoreDestruction);
}

TEST_F(InputPinTest, StreamLeftOpenByTheStoreIsClosed) {
    const tavlotest::TempDir dir;
    // Makes the recording store open a stream on this path while saving and leave it open.
    m_record->openOnSave = (dir / "labels.txt").string();
    Connect(1, 44100);
    pin().EndOfStream();
    ASSERT_NE(nullptr, m_record->savedStream);
    // The file's existence shows that the stream really was opened, so the closed state checked
    // next means that someone closed it.
    EXPECT_TRUE(std::filesystem::exists(dir / "labels.txt"));
    EXPECT_FALSE(m_record->savedStream->is_open());
}

struct DurationCase {
    const char* name;
    REFERENCE_TIME lastStop;  // 0: no sample at all
    float songDuration;
    // The duration as printed with six decimals, so 1.2345678 appears rounded as 1.234568.
    const char* logged;
};

const DurationCase kDurations[] = {
    {"SixtySeconds", 600000000, 60.0f, "songDuration = 60.000000"},
    {"NotWholeSeconds", 12345678, 1.2345678f, "songDuration = 1.234568"},
    {"NoSample", 0, 0.0f, "songDuration = 0.000000"},
};

class SongDurationTest : public InputPinTest, public ::testing::WithParamInterface<DurationCase> {};

// A silent stream ends its cut hints at the song's duration, which shows what the analysis got.
TEST_P(SongDurationTest, ComesFromTheLastStopTime) {
    Connect(1, 44100);
    // A row without a stop time sends no sample at all, which leaves the pin's times at their
    // initial zero.
    if (GetParam().lastStop != 0) {
        ASSERT_EQ(S_OK, Receive({0, 0, 0, 0}, 0, GetParam().lastStop));
    }
    pin().EndOfStream();
    EXPECT_TRUE(Contains(m_log.Messages(), GetParam().logged));
    // Fatal, because back() on an empty vector is undefined.
    ASSERT_FALSE(m_record->data.cutHints.time.empty());
    EXPECT_EQ(GetParam().songDuration, m_record->data.cutHints.time.back());
}

INSTANTIATE_TEST_SUITE_P(Stops, SongDurationTest, ::testing::ValuesIn(kDurations),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InputPinTest, AfterEndOfStreamSamplesAreDroppedUnread) {
    Connect(1, 44100);
    ASSERT_EQ(S_OK, Receive({1, 2}, 0, 453));
    pin().EndOfStream();
    FakeMediaSample late = FakeMediaSample::WithSamples({3, 4}, 453, 906);
    EXPECT_EQ(S_OK, Receive(late));
    // With neither the times nor the buffer asked for, the sample was dropped before the pin
    // looked at it. S_OK keeps the upstream side from seeing an error.
    EXPECT_EQ(0, late.getTimeCalls);
    EXPECT_EQ(0, late.getPointerCalls);
    EXPECT_EQ(std::make_pair(REFERENCE_TIME{0}, REFERENCE_TIME{453}), LastTimes());
}

TEST_F(InputPinTest, SecondEndOfStreamIsReportedAndDoesNothing) {
    Connect(1, 44100);
    pin().EndOfStream();
    const auto events = m_record->Events();
    // The first call fails with VFW_E_NOT_CONNECTED from the base class; the second answers S_OK,
    // so that failure is not repeated, and no second store is made.
    EXPECT_EQ(S_OK, pin().EndOfStream());
    EXPECT_TRUE(Contains(m_log.Messages(), "ASSERT FAILED: (false == m_EoSCalled)"));
    EXPECT_EQ(1, m_record->storesCreated);
    EXPECT_EQ(events, m_record->Events());
}

// Running out of memory at any step of the hand-off releases what was built and answers
// E_OUTOFMEMORY; the stream stays ended.
class HandOffOutOfMemoryTest : public InputPinTest,
                               public ::testing::WithParamInterface<const char*> {};

TEST_P(HandOffOutOfMemoryTest, ReleasesWhatWasBuiltAndAnswersOutOfMemory) {
    const tavlotest::TempDir dir;
    m_record->throwBadAllocAt = GetParam();
    Connect(1, 44100);
    ASSERT_EQ(S_OK, Receive({-5, 7, 0}, 0, 680));

    // The out-of-memory answer takes precedence over the base class's "not connected", which a
    // hand-off that succeeds ends with in these tests.
    EXPECT_EQ(E_OUTOFMEMORY, pin().EndOfStream());

    const auto events = m_record->Events();
    // When creating the store itself fails there is no store to destroy, so no "~store" event can
    // be expected. The parameter is wrapped in a std::string because comparing two const char*
    // would compare addresses.
    if (std::string(GetParam()) != "create") {
        ASSERT_FALSE(events.empty());
        EXPECT_EQ("~store", events.back());
        EXPECT_FALSE(m_record->seriesAliveAtStoreDestruction);
    }
    // The failed hand-off still counts as the end of the stream: a later sample is accepted and
    // ignored, and a second EndOfStream does not try again, as the unchanged events show.
    EXPECT_EQ(S_OK, Receive({9, 9}, 680, 1000));
    EXPECT_EQ(S_OK, pin().EndOfStream());
    EXPECT_EQ(events, m_record->Events());
}

INSTANTIATE_TEST_SUITE_P(Steps, HandOffOutOfMemoryTest,
                         ::testing::Values("create", "SetTempo", "SetCutHints", "SetFlashHints",
                                           "SetLoudness", "Save"));

}  // namespace
