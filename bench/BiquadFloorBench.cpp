// The floor of the envelope's per-sample cost: the latency of one section's recurrence with
// exactly the float/double arithmetic of BiquadFilter::Process. From z1 back to z1 the chain
// is: widen z1, add b0 x, round y, widen y, multiply by a1, subtract from z2, add b1 x, round;
// nothing else of a section waits on it. BM_BiquadSingleChain is that chain alone (the floor);
// BM_BiquadFloor runs the envelope's three sections (high pass, then its smoothing, with the
// wide-band smoothing beside them), whose chains overlap, so it costs more only by what the
// three sections' work adds beside the one chain.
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

// One section, alone: the floor every ratio is taken against.
void BM_BiquadSingleChain(benchmark::State& state) {
    const std::vector<float> x = bench::Scaled(bench::MusicLike(kFrames));
    EnvelopeSections s;
    for (auto _ : state) {
        BiquadFilter ws = s.wideBandSmooth;
        for (const float v : x) ws.Process(v);
        benchmark::DoNotOptimize(ws.m_z1);
        s.wideBandSmooth = ws;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(x.size()));
}
BENCHMARK(BM_BiquadSingleChain)->Unit(benchmark::kMillisecond);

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
