// One song through the built module: created through its class factory, connected to a test
// source in a graph, streamed, completed; the data file it leaves holds what the analysis
// engine makes of the same packets mixed down to mono.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DirectAnalysis.h"
#include "PcmPushSource.h"
#include "TestSupport.h"
#include "datastore/MusicAnalysisDS.h"
#include "filter/IMediaAnalyser.h"
#include "platform/WideString.h"
#include "platform/dshow/DShow.h"

namespace {

// Used for the generated signal, the media type and the packet times alike, so the three cannot
// drift apart.
constexpr DWORD kRate = 44100;

// Twelve seconds of stereo: decaying 880 Hz bursts twice a second on the left, a slower
// 220 Hz swell on the right, so that the analysis finds a beat, hints and a loudness curve.
std::vector<int16_t> GenerateStereoSong() {
    // 12 times 44100 gives 529200 frames, or 1058400 interleaved samples.
    const int frames = 12 * static_cast<int>(kRate);
    std::vector<int16_t> interleaved;
    interleaved.reserve(2 * frames);
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / kRate;
        // Time since the last half second, which restarts the decay. By the end of each interval
        // the factor has fallen to exp(-6), about 0.0025, so a burst of 20000 has sunk to about 50
        // before the next one.
        const double sinceBeat = std::fmod(t, 0.5);
        const double left = 20000.0 * std::exp(-12.0 * sinceBeat) * std::sin(2 * M_PI * 880 * t);
        // The amplitude swings between 0 and 12000 every four seconds. Both channels stay within
        // 16 bits, so the casts below cannot overflow.
        const double right =
            6000.0 * (1.0 + std::sin(2 * M_PI * 0.25 * t)) * std::sin(2 * M_PI * 220 * t);
        interleaved.push_back(static_cast<int16_t>(left));
        interleaved.push_back(static_cast<int16_t>(right));
    }
    return interleaved;
}

// Gives the time in units of 100 nanoseconds. Multiplying before dividing keeps the precision, and
// the remainder is dropped: frame 4410 gives 1000000 and frame 1024 gives 232199.
REFERENCE_TIME FrameTime(int64_t frame) { return frame * 10000000 / kRate; }

class FilterStreamingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        HRESULT hr = S_OK;
        std::string error;
        m_module = ComModule::Load(TAVLO_FILTER_MODULE_PATH, &hr, &error);
        ASSERT_NE(nullptr, m_module) << error;
        ASSERT_EQ(S_OK, m_module->CreateInstance(CLSID_MusicAnalyser, nullptr, IID_IBaseFilter,
                                                 reinterpret_cast<void**>(&m_analyser)));
        // 5000 frames of two 16-bit samples take 20000 bytes, the size of the longest packet
        // pushed below. Longer packets would need a larger value here.
        m_source = PcmPushSource::Create(PcmMediaType(2, kRate), 4 * 5000);
    }
    // The graph lets go of the filters before the fixture gives up its own references. The null
    // checks cover a SetUp that stopped early.
    void TearDown() override {
        m_graph.reset();
        if (m_source) m_source->Release();
        if (m_analyser) m_analyser->Release();
    }

    // The caller must pass the id that belongs to Interface, and owns the reference returned. The
    // check is not fatal because fatal ones work only in functions returning void.
    template <class Interface>
    Interface* Query(REFIID riid) {
        Interface* p = nullptr;
        EXPECT_EQ(S_OK, m_analyser->QueryInterface(riid, reinterpret_cast<void**>(&p)));
        return p;
    }

    // Declared first and so destroyed last, after TearDown has released the analyser whose code
    // lives in the module.
    std::unique_ptr<ComModule> m_module;
    IBaseFilter* m_analyser = nullptr;
    PcmPushSource* m_source = nullptr;
    std::unique_ptr<CFilterGraph> m_graph = std::make_unique<CFilterGraph>();
};

TEST_F(FilterStreamingTest, DataFileHoldsTheAnalysisOfTheDownmixedPackets) {
    const tavlotest::TempDir dir;
    const std::filesystem::path dataFile = dir / "song.mmdf";
    const std::filesystem::path labelFile = dir / "song.labels.txt";
    IFileSinkFilter* sink = Query<IFileSinkFilter>(IID_IFileSinkFilter);
    IMediaAnalyser* analyser = Query<IMediaAnalyser>(IID_IMediaAnalyser);
    ASSERT_EQ(S_OK, sink->SetFileName(Utf8ToWide(dataFile.string()).c_str(), nullptr));
    ASSERT_EQ(S_OK, analyser->SetSecondFileName(Utf8ToWide(labelFile.string()).c_str()));

    IPin* input = nullptr;
    ASSERT_EQ(S_OK, m_analyser->FindPin(L"Input", &input));
    ASSERT_EQ(S_OK, m_graph->AddFilter(m_source, L"Source"));
    ASSERT_EQ(S_OK, m_graph->AddFilter(m_analyser, L"Analyser"));
    ASSERT_EQ(S_OK, m_graph->ConnectDirect(m_source->OutputPin(), input, nullptr));
    ASSERT_EQ(S_OK, m_graph->Run());

    // Packets of varying length, each a run of whole frames, timed as a decoder times them.
    const std::vector<int16_t> song = GenerateStereoSong();
    const int64_t frames = static_cast<int64_t>(song.size() / 2);
    // One round of five covers 12815 frames. After 41 rounds 3785 frames remain, fewer than the
    // 4410 due next, so std::min cuts the last packet short.
    const int64_t lengths[] = {4410, 1024, 5000, 333, 2048};
    std::vector<SamplePacket> monoPackets;
    REFERENCE_TIME lastStop = 0;
    for (int64_t a = 0, k = 0; a < frames; ++k) {
        const int64_t b = std::min(frames, a + lengths[k % 5]);
        // A frame is two samples, hence the doubled offsets; a packet never splits a left and
        // right pair.
        const std::vector<int16_t> packet(song.begin() + 2 * a, song.begin() + 2 * b);
        ASSERT_EQ(S_OK, m_source->Push(packet, FrameTime(a), FrameTime(b)));
        SamplePacket mono;
        for (int64_t i = a; i < b; ++i) {
            // The sum is taken in 32 bits because two 16-bit samples can overflow 16. The division
            // rounds toward zero, so -3 and 0 give -1. The module's own downmix has to round the
            // same way for the results to match.
            mono.push_back(static_cast<int16_t>((int32_t{song[2 * i]} + song[2 * i + 1]) / 2));
        }
        monoPackets.push_back(std::move(mono));
        lastStop = FrameTime(b);
        a = b;
    }
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    EXPECT_EQ(S_OK, analyser->GetLastSampleTimes(&start, &stop));
    EXPECT_EQ(lastStop, stop);

    ASSERT_EQ(S_OK, m_source->PushEndOfStream());
    // Starts as a failure, so S_OK below can only have come from the graph.
    HRESULT status = E_FAIL;
    ASSERT_EQ(S_OK, m_graph->WaitForCompletion(INFINITE, &status));
    EXPECT_EQ(S_OK, status);
    m_graph.reset();

    MusicAnalysisData data;
    std::string error;
    ASSERT_TRUE(MusicAnalysisDS::Load(Utf8ToWide(dataFile.string()), data, error)) << error;
    // The last stop time is 120000000, which gives 12 seconds. The multiplication is done in
    // double and narrowed once, as the duration feeds a comparison that allows no tolerance.
    const float songDuration = static_cast<float>(static_cast<double>(lastStop) * 0.0000001);
    EXPECT_EQ(AnalyseDirectly(float(kRate), monoPackets, songDuration), data);
    // Not a silent song: the analysis found more than the two default hints.
    EXPECT_GT(data.cutHints.time.size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(labelFile));

    input->Release();
    sink->Release();
    analyser->Release();
}

TEST_F(FilterStreamingTest, UnwritableDataFileCompletesWithAFailure) {
    const tavlotest::TempDir dir;
    IFileSinkFilter* sink = Query<IFileSinkFilter>(IID_IFileSinkFilter);
    const std::filesystem::path dataFile = dir / "missing-directory" / "song.mmdf";
    // The name is accepted although its directory does not exist; the failure is expected only
    // when the stream completes.
    ASSERT_EQ(S_OK, sink->SetFileName(Utf8ToWide(dataFile.string()).c_str(), nullptr));

    IPin* input = nullptr;
    ASSERT_EQ(S_OK, m_analyser->FindPin(L"Input", &input));
    ASSERT_EQ(S_OK, m_graph->AddFilter(m_source, L"Source"));
    ASSERT_EQ(S_OK, m_graph->AddFilter(m_analyser, L"Analyser"));
    ASSERT_EQ(S_OK, m_graph->ConnectDirect(m_source->OutputPin(), input, nullptr));
    ASSERT_EQ(S_OK, m_graph->Run());
    const std::vector<int16_t> song = GenerateStereoSong();
    // 8820 samples are 4410 frames, a tenth of a second, which matches the stop time of 1000000
    // given to Push.
    const std::vector<int16_t> packet(song.begin(), song.begin() + 2 * 4410);
    ASSERT_EQ(S_OK, m_source->Push(packet, 0, 1000000));
    // Even the end of the stream is taken with S_OK. The failed write is reported through the
    // graph's completion status instead.
    ASSERT_EQ(S_OK, m_source->PushEndOfStream());

    // Starts as success, so the failure checked below must have been written by the graph.
    HRESULT status = S_OK;
    ASSERT_EQ(S_OK, m_graph->WaitForCompletion(INFINITE, &status));
    EXPECT_TRUE(FAILED(status));
    EXPECT_FALSE(std::filesystem::exists(dataFile));

    input->Release();
    sink->Release();
}

}  // namespace
