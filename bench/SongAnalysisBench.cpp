// The end-of-stream analysis of a 10-minute song: 60000 envelope values at 100 Hz. Items are
// envelope values; the time per iteration is the time per song.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <span>
#include <vector>

#include "AudioLikeSignal.h"
#include "music/EstimateTempo.h"
#include "music/ExtractHints.h"
#include "music/ExtractLoudness.h"
#include "music/TavloBeatExtract.h"
#ifdef TAVLO_BENCH_BEAT_GRID
#include "markers/BeatGrid.h"
#include "markers/MarkerChoice.h"
#include "markers/MarkerFormat.h"
#include "markers/SongLevel.h"
#endif
#include "tests/AnalyseSongRecord.h"

namespace {

// Sets both the number of passes fed to the engine and the song duration handed to the analysis
// (10 * 60 = 600 s), so the two stay in step.
constexpr size_t kSongMinutes = 10;

// An engine that has taken ten minutes of music (one minute of music-like audio, ten times).
const TavloBeatExtract& TenMinuteEngine() {
    // Built once, on the first call, and shared by the benchmarks here; each of them makes its
    // first call before its timed loop, so feeding the engine is not measured.
    static const TavloBeatExtract engine = [] {
        TavloBeatExtract e;
        e.Init(float(bench::kRate));
        const std::vector<int16_t> minute = bench::MusicLike(60 * bench::kRate);
        for (size_t m = 0; m < kSongMinutes; ++m) {
            for (size_t at = 0; at < minute.size(); at += 4096) {
                // A minute is 2646000 samples: 645 full packets and a last one of 4080. The engine
                // is not reset between minutes, so its state carries over each join.
                const size_t n = std::min<size_t>(4096, minute.size() - at);
                e.ProcessPacket(SamplePacket(minute.begin() + at, minute.begin() + at + n));
            }
        }
        return e;
    }();
    return engine;
}

// Refers into the static engine, so the reference stays valid after the call.
const FloatSeries& WideBand() { return TenMinuteEngine().envelope().wideBandEnv(); }

FloatSeries FirstDifference(const FloatSeries& env) {
    FloatSeries d(env.size(), 0.0f);
    // Starting at 1 leaves d[0] at 0 and keeps the result as long as env; an empty env gives an
    // empty result. Subtracting in double rounds once, on the way back to float.
    for (size_t i = 1; i < env.size(); ++i) d[i] = float(double(env[i]) - double(env[i - 1]));
    return d;
}

void CountEnvelopeValues(benchmark::State& state) {
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(WideBand().size()));
}

void BM_EstimateTempo(benchmark::State& state) {
    // Taken outside the loop, so the time covers the tempo estimate without the differencing.
    const FloatSeries diff = FirstDifference(WideBand());
    const float envFS = TenMinuteEngine().envFS();
    for (auto _ : state) benchmark::DoNotOptimize(EstimateTempo(diff, envFS));
    CountEnvelopeValues(state);
}
BENCHMARK(BM_EstimateTempo)->Unit(benchmark::kMillisecond);

void BM_ExtractHints(benchmark::State& state) {
    const float envFS = TenMinuteEngine().envFS();
    for (auto _ : state) {
        // New, empty series on each pass: no output carries over, and allocating and freeing them
        // counts towards the time.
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

// What --markers adds to the same song, CPU only (the writes' syncs are the disk's): the
// silence gate's level kept while decoding (ten minutes of stereo fed in 4096-frame chunks),
// then the markers chosen (cuts, flashes and beats, grid fitted, gate measured) and written
// in all seven formats.
void BM_ExportMarkers(benchmark::State& state) {
    const double songSeconds = double(kSongMinutes * 60);
    const MusicAnalysisData song = AnalyseSongRecord(TenMinuteEngine(), float(songSeconds));
    const std::vector<int16_t> minute = bench::StereoMusicLike(60 * bench::kRate);
    MarkerChoice choice;
    choice.flashes = true;
    size_t bytes = 0;
    for (auto _ : state) {
        SongLevel level(bench::kRate);
        for (size_t m = 0; m < kSongMinutes; ++m) {
            for (size_t at = 0; at < minute.size(); at += 2 * 4096) {
                const size_t n = std::min<size_t>(2 * 4096, minute.size() - at);
                level.Feed(std::span(minute).subspan(at, n), 2);
            }
        }
        MarkerDocument document;
        document.markers = ChooseSongMarkers(song, songSeconds, choice, &level);
        document.fps = choice.fps;
        document.songSeconds = songSeconds;
        document.songPath = "/music/song.flac";
        document.songRelativePath = "../music/song.flac";
        bytes = 0;
        for (const MarkerFormat format :
             {MarkerFormat::otio, MarkerFormat::edl, MarkerFormat::mlt, MarkerFormat::kdenlive,
              MarkerFormat::ffmeta, MarkerFormat::vtt, MarkerFormat::csv})
            bytes += FormatMarkers(format, document).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = double(bytes);
    CountEnvelopeValues(state);
}
BENCHMARK(BM_ExportMarkers)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
