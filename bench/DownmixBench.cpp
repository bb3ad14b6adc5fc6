// The input pin's downmix of interleaved stereo to the engine's mono packet, per frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "AudioLikeSignal.h"
#include "filter/DownmixToMono.h"

namespace {

constexpr size_t kFrames = 4096;

void BM_DownmixStereoToMono(benchmark::State& state) {
    const std::vector<int16_t> stereo = bench::StereoMusicLike(kFrames);
    std::vector<int16_t> mono(kFrames);
    for (auto _ : state) {
        DownmixStereoToMono(reinterpret_cast<const uint8_t*>(stereo.data()), kFrames, mono.data());
        benchmark::DoNotOptimize(mono.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kFrames));
}
BENCHMARK(BM_DownmixStereoToMono);

}  // namespace
