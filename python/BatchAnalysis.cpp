/*
 * Analyses files on a pool in which each thread, the calling one included, takes the next index
 * from a shared counter and writes only the outcome at that index. This keeps the input order
 * without a lock. The worker captures locals by reference, so the threads have to be joined before
 * the function returns.
 */
#include "BatchAnalysis.h"

#include <algorithm>
#include <optional>
#include <thread>

#include "FileAnalysis.h"
#include "SplitOptions.h"
#include "platform/ThreadStart.h"

std::vector<FileOutcome> AnalyseFiles(const AnalyserModule& module,
                                      const std::vector<std::string>& paths, unsigned jobs,
                                      int packetFrames, const std::atomic<bool>& cancel,
                                      std::optional<TavloLoudnessScale> loudness) {
    std::vector<FileOutcome> outcomes(paths.size(),
                                      AnalysisFailure(FailureKind::Analysis, "interrupted"));
    std::atomic<size_t> next{0};
    // Zero jobs count as one, and there are never more threads than files.
    const unsigned count = std::min<size_t>(std::max(jobs, 1u), paths.size());
    const int decodeThreads = DecodeThreadsPerSong(count);
    auto work = [&] {
        // The index is taken before cancel is tested, so one claimed after the cancel keeps its
        // initial "interrupted" outcome.
        for (size_t i = next++; i < paths.size() && !cancel; i = next++) {
            AnalysisOutcome outcome;
            // An exception that leaves a thread's function ends the program, so Attempt turns
            // standard exceptions into a stored failure and the thread goes on to the next file.
            auto failure = Attempt([&] {
                outcome =
                    AnalyseFile(module, paths[i], packetFrames, &cancel, decodeThreads, loudness);
            });
            if (failure) {
                outcomes[i] = std::move(*failure);
            } else {
                outcomes[i] = std::move(outcome);
            }
        }
    };
    std::vector<std::thread> threads;
    for (unsigned t = 1; t < count; ++t) {
        std::optional<std::thread> thread = TryStartThread("batch", work);
        if (!thread) break;  // the threads there are do all the work
        threads.push_back(std::move(*thread));
    }
    work();
    for (auto& thread : threads) thread.join();
    return outcomes;
}
