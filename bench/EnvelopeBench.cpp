// MultiBandEnvelope::ProcessPacket per sample, on music and on the signals that drive the
// recursive sections towards the smallest floats (a fade to digital silence, one-bit dither).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "AudioLikeSignal.h"
#include "music/MultiBandEnvelope.h"

namespace {

constexpr size_t kPacket = 4096;
constexpr size_t kSeconds = 30;
constexpr size_t kFrames = kSeconds * bench::kRate;

// One pass over a whole 30-second song per iteration, packet by packet, from a fresh envelope.
void RunSong(benchmark::State& state, const std::vector<float>& song) {
    for (auto _ : state) {
        state.PauseTiming();
        MultiBandEnvelope envelope;
        envelope.Init(bench::kRate, 441);
        std::vector<float> packet(kPacket);
        state.ResumeTiming();
        for (size_t at = 0; at < song.size(); at += kPacket) {
            const size_t n = std::min(kPacket, song.size() - at);
            packet.assign(song.begin() + at, song.begin() + at + n);
            envelope.ProcessPacket(packet);
        }
        benchmark::DoNotOptimize(envelope.wideBandEnv().data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(song.size()));
}

// The engine's form of the loop: 16-bit samples in, the variance's deviation sum alongside.
void BM_EnvelopeMusicWithDeviationSum(benchmark::State& state) {
    const std::vector<int16_t> song = bench::MusicLike(kFrames);
    for (auto _ : state) {
        state.PauseTiming();
        MultiBandEnvelope envelope;
        envelope.Init(bench::kRate, 441);
        SamplePacket packet(kPacket);
        state.ResumeTiming();
        double sum = 0.0;
        for (size_t at = 0; at < song.size(); at += kPacket) {
            const size_t n = std::min(kPacket, song.size() - at);
            packet.assign(song.begin() + at, song.begin() + at + n);
            sum += envelope.ProcessPacketWithDeviationSum(packet, 0.0);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(song.size()));
}
BENCHMARK(BM_EnvelopeMusicWithDeviationSum)->Unit(benchmark::kMillisecond);

void BM_EnvelopeMusic(benchmark::State& state) {
    RunSong(state, bench::Scaled(bench::MusicLike(kFrames)));
}
BENCHMARK(BM_EnvelopeMusic)->Unit(benchmark::kMillisecond);

// 5 s of music, a 5 s fade, then 20 s of zeros: two thirds of the song is silence.
void BM_EnvelopeFadeToSilence(benchmark::State& state) {
    RunSong(state, bench::Scaled(
                       bench::MusicThenFadeToSilence(kFrames, 5 * bench::kRate, 5 * bench::kRate)));
}
BENCHMARK(BM_EnvelopeFadeToSilence)->Unit(benchmark::kMillisecond);

void BM_EnvelopeNearSilent(benchmark::State& state) {
    RunSong(state, bench::Scaled(bench::NearSilent(kFrames)));
}
BENCHMARK(BM_EnvelopeNearSilent)->Unit(benchmark::kMillisecond);

void BM_EnvelopeDigitalSilence(benchmark::State& state) {
    RunSong(state, std::vector<float>(kFrames, 0.0f));
}
BENCHMARK(BM_EnvelopeDigitalSilence)->Unit(benchmark::kMillisecond);

}  // namespace
