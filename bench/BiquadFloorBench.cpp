// The floor of the envelope's per-sample cost: its three sections alone, with exactly the
// float/double arithmetic of BiquadFilter::Process. Two sections are chained (high pass, then
// its smoothing) and one runs beside them, so the time per sample is set by the latency of
// one section's recurrence with its conversions; nothing the envelope does can go below it.
#include <benchmark/benchmark.h>

#include <vector>

#include "AudioLikeSignal.h"
#include "music/BiquadFilter.h"

namespace {

constexpr size_t kFrames = 1 << 20;

struct EnvelopeSections {
    BiquadFilter highPass, highPassSmooth, wideBandSmooth;
    EnvelopeSections() {
        const float fs = float(bench::kRate);
        highPass.DesignHighPass(fs, 8000.0f);
        highPassSmooth.DesignLowPass(fs, 50.0f);
        wideBandSmooth.DesignLowPass(fs, 50.0f);
    }
};

// The bare recurrences: the high-pass output goes straight into its smoothing section.
void BM_BiquadFloor(benchmark::State& state) {
    const std::vector<float> x = bench::Scaled(bench::MusicLike(kFrames));
    EnvelopeSections s;
    for (auto _ : state) {
        BiquadFilter hp = s.highPass, hs = s.highPassSmooth, ws = s.wideBandSmooth;
        for (const float v : x) {
            hs.Process(hp.Process(v));
            ws.Process(v);
        }
        benchmark::DoNotOptimize(hs.m_z1);
        benchmark::DoNotOptimize(ws.m_z1);
        s.highPass = hp, s.highPassSmooth = hs, s.wideBandSmooth = ws;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(x.size()));
}
BENCHMARK(BM_BiquadFloor)->Unit(benchmark::kMillisecond);

// The same with the envelope's two squarings feeding the smoothing sections.
void BM_BiquadFloorWithSquares(benchmark::State& state) {
    const std::vector<float> x = bench::Scaled(bench::MusicLike(kFrames));
    EnvelopeSections s;
    for (auto _ : state) {
        BiquadFilter hp = s.highPass, hs = s.highPassSmooth, ws = s.wideBandSmooth;
        for (const float v : x) {
            const float h = hp.Process(v);
            hs.Process(static_cast<float>(double(h) * double(h)));
            ws.Process(static_cast<float>(double(v) * double(v)));
        }
        benchmark::DoNotOptimize(hs.m_z1);
        benchmark::DoNotOptimize(ws.m_z1);
        s.highPass = hp, s.highPassSmooth = hs, s.wideBandSmooth = ws;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(x.size()));
}
BENCHMARK(BM_BiquadFloorWithSquares)->Unit(benchmark::kMillisecond);

}  // namespace
