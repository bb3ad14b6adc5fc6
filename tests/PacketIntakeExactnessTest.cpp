// The engine's packet intake runs the envelope and the variance's sum in one loop. These
// suites hold it, bit for bit, to the plain formulation: scale, three sections one after the
// other, a remainder per sample, then the statistics in two passes of their own. Signals
// include a fade to digital silence, whose tail drives the sections into subnormal floats.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "MusicEngineSupport.h"
#include "PlainEnvelope.h"
#include "music/MultiBandEnvelope.h"
#include "music/TavloBeatExtract.h"

namespace {

// The engine written the plain way: scale, the plain envelope, then the statistics in two
// passes of their own.
struct PlainEngine {
    enginetest::PlainEnvelope envelope;
    DoubleSeries packetMean, packetVar;

    PlainEngine(int rawFS, int ds) : envelope(rawFS, ds) {}

    void ProcessPacket(const SamplePacket& packet) {
        FloatSeries scaled;
        for (int16_t v : packet) scaled.push_back(float(v) * (1.0f / 32768.0f));
        envelope.Process(scaled);
        double sum = 0.0;
        for (int16_t v : packet) sum += double(v);
        const double mean = sum / double(packet.size());
        double acc = 0.0;
        for (int16_t v : packet) acc += (double(v) - mean) * (double(v) - mean);
        packetMean.push_back(mean);
        packetVar.push_back(acc / double(packet.size()));
    }
};

// Equal in every bit, so that a zero's sign or a subnormal's last bit counts too.
template <class T>
bool SameBits(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

std::vector<int16_t> FadeToSilence(size_t n, size_t musicLength, size_t fadeLength) {
    std::vector<int16_t> out = enginetest::Noise(n, 5, 20000);
    for (size_t i = musicLength; i < n; ++i) {
        const double gain =
            i < musicLength + fadeLength ? 1.0 - double(i - musicLength) / double(fadeLength) : 0.0;
        out[i] = int16_t(double(out[i]) * gain);
    }
    return out;
}

std::vector<int16_t> OneBitDither(size_t n) {
    std::vector<int16_t> out = enginetest::Noise(n, 9, 1);
    for (auto& v : out) v = v < 0 ? -1 : 1;
    return out;
}

struct IntakeCase {
    const char* name;
    int rawFS;
    std::vector<int16_t> samples;
    std::vector<size_t> cuts;  // packet lengths, repeated
};

class PacketIntakeExactness : public ::testing::TestWithParam<IntakeCase> {};

TEST_P(PacketIntakeExactness, EngineMatchesThePlainFormulationBitForBit) {
    const IntakeCase& c = GetParam();
    TavloBeatExtract engine;
    engine.Init(float(c.rawFS));
    PlainEngine plain(c.rawFS, engine.dsFactor());

    size_t at = 0;
    for (size_t k = 0; at < c.samples.size(); ++k) {
        const size_t n = std::min(c.cuts[k % c.cuts.size()], c.samples.size() - at);
        const SamplePacket packet(c.samples.begin() + at, c.samples.begin() + at + n);
        engine.ProcessPacket(packet);
        plain.ProcessPacket(packet);
        at += n;
    }

    EXPECT_TRUE(SameBits(engine.envelope().wideBandEnv(), plain.envelope.wideBandEnv));
    EXPECT_TRUE(SameBits(engine.envelope().highPassEnv(), plain.envelope.highPassEnv));
    EXPECT_TRUE(SameBits(engine.packetMean(), plain.packetMean));
    EXPECT_TRUE(SameBits(engine.packetVar(), plain.packetVar));
    EXPECT_EQ(engine.envelope().sampleCount(), plain.envelope.sampleCount);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, PacketIntakeExactness,
    ::testing::Values(
        IntakeCase{"NoisePackets4096", 44100, enginetest::Noise(200000, 3, 20000), {4096}},
        IntakeCase{"NoiseOddCuts", 48000, enginetest::Noise(100003, 4, 30000), {1, 7, 4095, 441}},
        IntakeCase{"FadeToSilence", 44100, FadeToSilence(441000, 44100, 88200), {4096}},
        IntakeCase{"OneBitDither", 44100, OneBitDither(100000), {4096, 13}},
        IntakeCase{"FullScale", 22050, enginetest::Noise(50000, 6, 32767), {1000}},
        IntakeCase{"HighPassCleared16000", 16000, enginetest::Noise(40000, 7, 20000), {4096, 3}},
        IntakeCase{"Rate96000", 96000, FadeToSilence(300000, 96000, 96000), {4096, 960}}),
    [](const auto& info) { return std::string(info.param.name); });

// The envelope's own two entry points agree: the 16-bit one with its deviation sum, and the
// float one fed the same samples scaled.
TEST(PacketIntakeExactness, DeviationSumPassEqualsTheFloatPassAndTheSecondStatisticsPass) {
    const std::vector<int16_t> samples = FadeToSilence(100000, 20000, 20000);
    const SamplePacket packet(samples.begin(), samples.end());
    const double mean = 3.25;

    MultiBandEnvelope fused;
    fused.Init(44100, 441);
    const double deviationSum = fused.ProcessPacketWithDeviationSum(packet, mean);

    MultiBandEnvelope plain;
    plain.Init(44100, 441);
    FloatSeries scaled;
    for (int16_t v : samples) scaled.push_back(float(v) * (1.0f / 32768.0f));
    plain.ProcessPacket(scaled);
    double acc = 0.0;
    for (int16_t v : samples) acc += (double(v) - mean) * (double(v) - mean);

    EXPECT_TRUE(SameBits(fused.wideBandEnv(), plain.wideBandEnv()));
    EXPECT_TRUE(SameBits(fused.highPassEnv(), plain.highPassEnv()));
    EXPECT_EQ(deviationSum, acc);
}

}  // namespace
