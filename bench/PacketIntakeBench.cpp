// TavloBeatExtract::ProcessPacket per sample on packets of 4096, and the one per-packet cost
// that does not scale with the samples: the existence test of the dump directory. The engine
// asks it on every packet and offers no way around it, so the cost without it is this
// benchmark's time less BM_DumpSwitchTest spread over the packet (bench/report does that).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "AudioLikeSignal.h"
#include "diagnostics/PathExists.h"
#include "music/DescriptorWavPaths.h"
#include "music/TavloBeatExtract.h"

namespace {

constexpr size_t kPacket = 4096;
constexpr size_t kPackets = 256;  // about 24 s of audio, cycled

std::vector<SamplePacket> CutPackets(const std::vector<int16_t>& song) {
    std::vector<SamplePacket> packets;
    for (size_t at = 0; at + kPacket <= song.size(); at += kPacket) {
        packets.emplace_back(song.begin() + at, song.begin() + at + kPacket);
    }
    return packets;
}

void RunPackets(benchmark::State& state, const std::vector<SamplePacket>& packets) {
    if (PathExists(kDescriptorWavDirectory)) {
        state.SkipWithError("the dump directory exists: the engine would copy every sample");
        return;
    }
    TavloBeatExtract engine;
    engine.Init(float(bench::kRate));
    size_t k = 0;
    for (auto _ : state) {
        engine.ProcessPacket(packets[k]);
        if (++k == packets.size()) k = 0;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPacket));
}

void BM_ProcessPacketMusic(benchmark::State& state) {
    static const auto packets = CutPackets(bench::MusicLike(kPackets * kPacket));
    RunPackets(state, packets);
}
BENCHMARK(BM_ProcessPacketMusic);

// The packets of a song that fades out over 4 s and then stays silent for 20 s; cycled, so
// the engine sees music, fade and silence in the song's proportions.
void BM_ProcessPacketFadeToSilence(benchmark::State& state) {
    static const auto packets = CutPackets(bench::MusicThenFadeToSilence(
        kPackets * kPacket, kPackets * kPacket / 8, 4 * bench::kRate));
    RunPackets(state, packets);
}
BENCHMARK(BM_ProcessPacketFadeToSilence);

void BM_DumpSwitchTest(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(PathExists(kDescriptorWavDirectory));
}
BENCHMARK(BM_DumpSwitchTest);

// The bare system call under that test, for what the path mapping adds to it.
void BM_AccessSystemCall(benchmark::State& state) {
    const std::string path = "/TavloDebug/DescriptorWavs";
    for (auto _ : state) benchmark::DoNotOptimize(access(path.c_str(), F_OK));
}
BENCHMARK(BM_AccessSystemCall);

}  // namespace
