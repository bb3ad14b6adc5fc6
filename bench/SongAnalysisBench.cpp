// The end-of-stream analysis of a 10-minute song: 60000 envelope values at 100 Hz. Items are
// envelope values; the time per iteration is the time per song.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "AudioLikeSignal.h"
#include "music/EstimateTempo.h"
#include "music/ExtractHints.h"
#include "music/ExtractLoudness.h"
#include "music/TavloBeatExtract.h"
#ifdef TAVLO_BENCH_BEAT_GRID
#include "markers/BeatGrid.h"
#endif
#include "tests/AnalyseSongRecord.h"

namespace {

constexpr size_t kSongMinutes = 10;

// An engine that has taken ten minutes of music (one minute of music-like audio, ten times).
const TavloBeatExtract& TenMinuteEngine() {
    static const TavloBeatExtract engine = [] {
        TavloBeatExtract e;
        e.Init(float(bench::kRate));
        const std::vector<int16_t> minute = bench::MusicLike(60 * bench::kRate);
        for (size_t m = 0; m < kSongMinutes; ++m) {
            for (size_t at = 0; at < minute.size(); at += 4096) {
                const size_t n = std::min<size_t>(4096, minute.size() - at);
                e.ProcessPacket(SamplePacket(minute.begin() + at, minute.begin() + at + n));
            }
        }
        return e;
    }();
    return engine;
}

const FloatSeries& WideBand() { return TenMinuteEngine().envelope().wideBandEnv(); }

FloatSeries FirstDifference(const FloatSeries& env) {
    FloatSeries d(env.size(), 0.0f);
    for (size_t i = 1; i < env.size(); ++i) d[i] = float(double(env[i]) - double(env[i - 1]));
    return d;
}

void CountEnvelopeValues(benchmark::State& state) {
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(WideBand().size()));
}

void BM_EstimateTempo(benchmark::State& state) {
    const FloatSeries diff = FirstDifference(WideBand());
    const float envFS = TenMinuteEngine().envFS();
    for (auto _ : state) benchmark::DoNotOptimize(EstimateTempo(diff, envFS));
    CountEnvelopeValues(state);
}
BENCHMARK(BM_EstimateTempo)->Unit(benchmark::kMillisecond);

void BM_ExtractHints(benchmark::State& state) {
    const float envFS = TenMinuteEngine().envFS();
    for (auto _ : state) {
        FloatSeries time, value;
        ExtractHints(WideBand(), envFS, time, value);
        benchmark::DoNotOptimize(value.data());
    }
    CountEnvelopeValues(state);
}
BENCHMARK(BM_ExtractHints)->Unit(benchmark::kMillisecond);

void BM_ExtractLoudness(benchmark::State& state) {
    const float envFS = TenMinuteEngine().envFS();
    for (auto _ : state) {
        FloatSeries time, value;
        ExtractLoudness(WideBand(), envFS, time, value);
        benchmark::DoNotOptimize(value.data());
    }
    CountEnvelopeValues(state);
}
BENCHMARK(BM_ExtractLoudness)->Unit(benchmark::kMillisecond);

void BM_AnalyseSong(benchmark::State& state) {
    const TavloBeatExtract& engine = TenMinuteEngine();
    const float songDuration = float(kSongMinutes * 60);
    for (auto _ : state) {
        const MusicAnalysisData song = AnalyseSongRecord(engine, songDuration);
        benchmark::DoNotOptimize(song.tempo);
    }
    CountEnvelopeValues(state);
}
BENCHMARK(BM_AnalyseSong)->Unit(benchmark::kMillisecond);

#ifdef TAVLO_BENCH_BEAT_GRID
// The beat grid fitted to the same song's cut hints and tempo: what exporting beats adds to
// the end of a song's analysis (compare with BM_AnalyseSong of the same run).
void BM_FitBeatGrid(benchmark::State& state) {
    const float songDuration = float(kSongMinutes * 60);
    const MusicAnalysisData song = AnalyseSongRecord(TenMinuteEngine(), songDuration);
    for (auto _ : state) {
        const BeatGrid grid =
            FitBeatGrid(song.cutHints.time, song.cutHints.value, song.tempo, songDuration);
        benchmark::DoNotOptimize(grid.beats.data());
    }
    CountEnvelopeValues(state);
}
BENCHMARK(BM_FitBeatGrid)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
