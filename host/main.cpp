// musicanalyse: analyses songs with the music analyser filter and writes their data files.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <numeric>
#include <optional>
#include <thread>
#include <vector>

#include "AnalyserModule.h"
#include "AnalysisJob.h"
#include "CommandLine.h"
#include "Interruption.h"
#include "LibraryInputs.h"
#include "LibraryRun.h"
#include "ManifestMerge.h"
#include "MarkersFromData.h"
#include "MessageText.h"
#include "OutputChoices.h"
#include "OutputPaths.h"
#include "Printf.h"
#include "Report.h"
#include "SplitOptions.h"
#include "StartOrder.h"
#include "datastore/AtomicFileWrite.h"
#include "datastore/MusicAnalysisDS.h"
#include "filter/IMediaAnalyser.h"
#include "hostkit/JsonLine.h"
#include "platform/HostPath.h"
#include "platform/ThreadStart.h"
#include "view/ViewPage.h"

namespace {

constexpr int kAllDone = 0;
constexpr int kSomeFailed = 1;
constexpr int kUsageError = 2;

std::atomic<bool> g_cancel{false};
// The signal that cancelled the run (0: none).
std::atomic<int> g_interrupted{0};

extern "C" void OnInterrupt(int signal) {
    g_interrupted = signal;
    g_cancel = true;
    NoteInterruption();
}

// Installed without SA_RESTART, so that no wait goes on after the signal: every signal
// handled here ends the run.
void HandleSignal(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(signal, &action, nullptr);
}

// Ends the process by the signal that interrupted it, so that the parent sees it killed by
// it; returns when there was none.
void EndIfInterrupted() {
    if (const int signal = g_interrupted) {
        HandleSignal(signal, SIG_DFL);
        std::raise(signal);
    }
}

// One line on standard error, whatever bytes the names in it hold.
void WriteError(const std::string& text) {
    std::fputs(("musicanalyse: " + EscapeControlCharacters(text) + "\n").c_str(), stderr);
}

// -q: what is neither an error, a warning nor a result asked for (summaries, counts,
// notes) is not printed.
bool g_quiet = false;

// A line on standard error that -q keeps back.
void WriteNote(const std::string& text) {
    if (!g_quiet) WriteError(text);
}

// Where the results go: standard output, or the descriptor kept for them once the
// analyser's own diagnostic lines have been sent to standard error.
int g_results = STDOUT_FILENO;

// When standard output carries results (--json, -o -), the analyser's debug lines, which it
// writes to "standard output", must not land among them: the results keep a descriptor of
// their own for standard output, and descriptor 1 becomes standard error.
void KeepStandardOutputForResults() {
    const int results = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (results < 0) return;  // no standard output: the results' writes fail as they would
    std::fflush(stdout);
    if (dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        close(results);
        return;
    }
    g_results = results;
}

// Why standard output took no more (an errno), 0 while it takes everything.
std::atomic<int> g_outputError{0};

// Standard output as one write per text; false once it fails (the reader has gone away, the
// disk is full), and then it is not written again.
bool WriteOut(const std::string& text) {
    if (g_outputError != 0) return false;
    size_t at = 0;
    while (at < text.size()) {
        ssize_t n = write(g_results, text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            g_outputError = n < 0 ? errno : EIO;
            return false;
        }
        at += static_cast<size_t>(n);
    }
    return true;
}

// The end of a run whose results could not all be written: a reader that went away ends the
// process quietly by SIGPIPE, as for a program that did not ignore it; any other failure
// (a full disk, a file-size limit) is an error. Returns the exit code otherwise.
int EndAfterOutputFailure(int exitCode) {
    const int error = g_outputError;
    if (error == 0) return exitCode;
    if (error == EPIPE) {
        std::signal(SIGPIPE, SIG_DFL);
        std::raise(SIGPIPE);
    }
    WriteError("cannot write the results to standard output: " + DescribeErrno(error));
    return kSomeFailed;
}

std::unique_ptr<AnalyserModule> LoadModule(const CommandLine& line) {
    if (line.modulePath)
        return std::make_unique<AnalyserModule>(std::filesystem::path(*line.modulePath));
    FoundModule found;
    try {
        found = AnalyserModule::Find();
    } catch (const ModuleError& error) {
        throw ModuleError(std::string(error.what()) + "; name it with --module");
    }
    return std::make_unique<AnalyserModule>(found);
}

// The data file format version the analyser's data store writes; nothing (after saying
// why) when the analyser does not tell.
std::optional<int32_t> DataStoreVersion(const AnalyserModule& module) {
    ComPtr<IBaseFilter> analyser;
    ComPtr<IMediaAnalyser> mediaAnalyser;
    int32_t version = 0;
    HRESULT hr = module.CreateAnalyser(analyser);
    if (SUCCEEDED(hr)) hr = analyser.As(IID_IMediaAnalyser, mediaAnalyser);
    if (SUCCEEDED(hr)) hr = mediaAnalyser->GetDataStoreVersion(&version);
    if (FAILED(hr)) {
        WriteError("cannot ask the analyser for its data file format: " + DescribeHresult(hr));
        return std::nullopt;
    }
    return version;
}

// The program's version first, whatever becomes of the module; then what the module says,
// or why there is no module to ask.
int PrintVersion(const CommandLine& line) {
    if (!WriteOut("musicanalyse " MUSICANALYSE_VERSION "\n")) return EndAfterOutputFailure(0);
    std::unique_ptr<AnalyserModule> module;
    try {
        module = LoadModule(line);
    } catch (const ModuleError& error) {
        WriteError(std::string(error.what()) + "; the data file format version is unknown");
        return kSomeFailed;
    }
    const auto version = DataStoreVersion(*module);
    if (!version) return kSomeFailed;
    WriteOut("data file format version " + std::to_string(*version) + "\nanalyser module " +
             module->Path().string() + "\n");
    return EndAfterOutputFailure(kAllDone);
}

// What decides a data file's content besides the audio: the program, the data store's
// format, the packet size and the loudness scale: --loudness, or without it the analyser's
// switch file (read once, at the start; never with --loudness).
std::optional<ResultSettings> CurrentSettings(const CommandLine& line,
                                              const AnalyserModule& module) {
    const auto version = DataStoreVersion(module);
    if (!version) return std::nullopt;
    std::error_code error;
    const bool decibel =
        line.loudness
            ? *line.loudness == TAVLO_LOUDNESS_DECIBEL
            : std::filesystem::exists(
                  HostPathFromWindows("C:\\TavloDebug\\DecibelLoudnessNormalization.txt"), error);
    return ResultSettings{MUSICANALYSE_VERSION, *version, line.packetFrames, decibel};
}

// --merge-manifests: the merged lines to -o PATH (written whole or not at all) or standard
// output, a line per failed input and the counts on standard error.
int MergeManifestFiles(const CommandLine& line) {
    constexpr size_t kWriteSize = 1 << 20;
    const bool toFile = line.output && *line.output != kStandardOutputTarget;
    std::optional<AtomicFileWrite> file;
    FileStatus written;
    // A manifest that a live run is writing would lose that run's later lines.
    if (toFile && HeldByAnotherRun(*line.output)) {
        WriteError("cannot write " + *line.output + ": in use by another run");
        return kSomeFailed;
    }
    if (toFile) {
        file.emplace(*line.output);
        written = file->Begin();
    }
    std::string pending;
    const auto flush = [&] {
        const bool ok = toFile ? (written = file->Write(pending)).ok() : WriteOut(pending);
        pending.clear();
        return ok;
    };
    const MergedManifest merged = MergeManifests(line.inputs, [&](std::string_view entry) {
        if (toFile && !written.ok()) return false;
        pending.append(entry);
        return pending.size() < kWriteSize || flush();
    });
    if (!merged.writeFailed && (!toFile || written.ok())) flush();
    if (toFile && written.ok()) written = file->Commit();
    for (const auto& problem : merged.problems) WriteError(problem);
    if (toFile && !written.ok()) {
        WriteError(written.reason);
        return kSomeFailed;
    }
    if (!toFile && g_outputError != 0) return EndAfterOutputFailure(kSomeFailed);
    // The same input twice: a shard run again, a manifest given twice; its last line is kept.
    constexpr size_t kNamedDuplicates = 20;
    for (size_t i = 0; i < merged.duplicated.size() && i < kNamedDuplicates; ++i)
        WriteError("warning: " + merged.duplicated[i] +
                   " has more than one line; the last one read is kept");
    if (merged.duplicated.size() > kNamedDuplicates)
        WriteError("warning: and " + std::to_string(merged.duplicated.size() - kNamedDuplicates) +
                   " more inputs with more than one line");
    for (const auto& failure : merged.failures) WriteError("failed: " + failure);
    WriteNote(merged.counts.Text() + " in " + std::to_string(line.inputs.size()) +
              (line.inputs.size() == 1 ? " manifest" : " manifests") +
              Printf("; %.1f s of analysis", merged.seconds));
    return merged.counts.failed > 0 || !merged.problems.empty() ? kSomeFailed : kAllDone;
}

// The directories the outputs go to are made when missing, for a directory target ("-o
// out/") as for a file's ("-o out/x.json"); a failure shows up as each song's failure to
// write there.
void MakeTargetDirectories(const std::vector<InputPlan>& plans) {
    for (const auto& plan : plans) {
        for (const auto* file : {&plan.dataFile, plan.labelsFile ? &*plan.labelsFile : nullptr,
                                 plan.plotFile ? &*plan.plotFile : nullptr,
                                 plan.viewFile ? &*plan.viewFile : nullptr}) {
            if (file == nullptr || file->parent_path().empty()) continue;
            std::error_code error;
            std::filesystem::create_directories(file->parent_path(), error);
        }
    }
}

// The analyser writes its descriptor dumps to three fixed files while their directory
// exists: songs analysed at once would write them over each other, so they take turns.
void AnalyseOneAtATimeWhileDumping(CommandLine& line, size_t songs) {
    constexpr const char* kDumpDirectory = "C:\\TavloDebug\\DescriptorWavs";
    const unsigned workers =
        line.jobs > 0 ? unsigned(line.jobs) : std::max(1u, std::thread::hardware_concurrency());
    if (songs < 2 || workers < 2) return;
    std::error_code error;
    if (!std::filesystem::exists(HostPathFromWindows(kDumpDirectory), error)) return;
    line.jobs = 1;
    WriteNote(std::string(kDumpDirectory) +
              " exists: the songs are analysed one at a time, so that each song's descriptor "
              "dumps are written whole");
}

JobRequest RequestFor(const InputPlan& plan, int id, const CommandLine& line, bool hashPcm,
                      int decodeThreads) {
    return {
        id, plan, line.packetFrames, hashPcm, decodeThreads, line.loudness, OutputChoicesOf(line)};
}

// A song's result, and whether it was found up to date instead.
struct Outcome {
    JobResult result;
    bool skipped = false;
};

// Runs the songs on a few worker threads and reports them in the order given.
class Batch {
  public:
    Batch(const CommandLine& line, std::vector<InputPlan> plans, const AnalyserModule& module,
          LibraryRun* library)
        : m_line(line),
          m_plans(std::move(plans)),
          m_module(module),
          m_library(library),
          m_progress(isatty(STDERR_FILENO) && !line.quiet && !line.noProgress),
          m_results(m_plans.size()),
          m_reportOrder(ReportOrder(m_plans)) {
        // With more songs than workers, the longest start first.
        const unsigned workers = Workers();
        if (workers < m_plans.size()) {
            m_order = LongestFirst(m_plans);
        } else {
            m_order.resize(m_plans.size());
            std::iota(m_order.begin(), m_order.end(), size_t{0});
        }
    }

    int Run() {
        const unsigned asked = Workers();
        std::vector<std::thread> threads;
        std::string why;
        for (unsigned i = 0; i < asked; ++i) {
            std::optional<std::thread> thread = TryStartThread(
                "worker", [this] { Work(); }, &why);
            if (!thread) break;
            threads.push_back(std::move(*thread));
        }
        // The songs wait for the workers there are; with none, this thread does the work.
        const unsigned workers = std::max<unsigned>(1, unsigned(threads.size()));
        // (A single song on this thread is no news.)
        if (threads.empty() && asked > 1) {
            WriteError("no worker thread could be started (" + why +
                       "); the songs are analysed one at a time");
        } else if (!threads.empty() && threads.size() < asked) {
            WriteError("only " + std::to_string(threads.size()) + " of " + std::to_string(asked) +
                       " worker threads could be started (" + why +
                       "); the other songs wait for them");
        }
        if (threads.empty()) Work();

        bool anyFailed = false;
        for (const size_t i : m_reportOrder) {
            std::unique_lock lock(m_mutex);
            m_done.wait(lock, [&] { return m_results[i] || m_idleWorkers == workers; });
            if (!m_results[i]) break;
            Outcome outcome = std::move(*m_results[i]);
            lock.unlock();
            const JobResult& result = outcome.result;
            if (result.cancelled) break;
            if (!Report(m_plans[i], outcome)) {
                m_pipeClosed = true;
                g_cancel = true;
                break;
            }
            if (result.withoutSound) {
                ++m_withoutSound;
            } else {
                anyFailed |= !result.ok;
            }
        }
        for (auto& thread : threads) thread.join();
        if (g_cancel) anyFailed = true;
        return anyFailed ? kSomeFailed : kAllDone;
    }

    bool PipeClosed() const { return m_pipeClosed; }
    // Videos found by -r that were skipped for having no sound track.
    size_t WithoutSound() const { return m_withoutSound; }
    // The songs whose pages this run wrote, in the order reported.
    const std::vector<ViewIndexEntry>& Pages() const { return m_pages; }

  private:
    unsigned Workers() const {
        const unsigned workers = m_line.jobs > 0
                                     ? unsigned(m_line.jobs)
                                     : std::max(1u, std::thread::hardware_concurrency());
        return std::min<unsigned>(workers, static_cast<unsigned>(m_plans.size()));
    }

    void Work() {
        while (!g_cancel) {
            const size_t next = m_next++;
            if (next >= m_order.size()) break;
            const size_t i = m_order[next];
            Outcome outcome = Run(m_plans[i], int(i));
            std::lock_guard lock(m_mutex);
            m_results[i] = std::move(outcome);
            m_done.notify_all();
        }
        std::lock_guard lock(m_mutex);
        ++m_idleWorkers;
        m_done.notify_all();
    }

    Outcome Run(const InputPlan& plan, int id) {
        if (!m_library)
            return {
                RunAnalysisJob(RequestFor(plan, id, m_line, false, DecodeThreadsPerSong(Workers())),
                               m_module, m_progress, g_cancel)};
        const auto started = std::chrono::steady_clock::now();
        const LibraryRun::Prepared prepared = m_library->Prepare(plan);
        Outcome outcome;
        if (prepared.upToDate) {
            // Reported as it stands: the data file's text is what --json prints.
            outcome.skipped = true;
            outcome.result.ok = true;
            outcome.result.dataFileText = prepared.upToDate->dataFileText;
            // What the index of the pages shows of it.
            outcome.result.songSeconds = prepared.upToDate->record.durationSeconds;
            std::string ignored;
            MusicAnalysisDS::LoadText(outcome.result.dataFileText, plan.dataFile.string(),
                                      outcome.result.data, ignored);
        } else {
            outcome.result = RunAnalysisJob(RequestFor(plan, id, m_line, m_library->HashesPcm(),
                                                       DecodeThreadsPerSong(Workers())),
                                            m_module, m_progress, g_cancel);
        }
        if (outcome.result.cancelled) return outcome;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        for (auto& warning : m_library->Finish(plan, prepared, outcome.result, seconds))
            outcome.result.warnings.push_back(std::move(warning));
        return outcome;
    }

    // False when standard output has been closed.
    bool Report(const InputPlan& plan, const Outcome& outcome) {
        const JobResult& result = outcome.result;
        bool written = true;
        m_progress.Print([&] {
            for (const auto& warning : result.warnings)
                WriteError(plan.display + ": warning: " + warning);
            if (result.withoutSound) {
                WriteNote(plan.display + ": " + kNoSoundTrackNote +
                          " (a video found by -r); skipped");
                if (m_line.json) written = WriteOut(JsonLine(plan, result));
                return;
            }
            if (!result.ok) {
                WriteError(plan.display + ": " + result.error);
                // With --json every input has its line, a failed one too.
                if (m_line.json) written = WriteOut(JsonLine(plan, result));
                return;
            }
            if (plan.dataToStandardOutput) {
                // The data file is the output; the summary goes beside it, to standard error.
                written = WriteOut(result.dataFileText);
                if (written && !m_line.quiet) std::fputs(SummaryText(plan, result).c_str(), stderr);
                return;
            }
            if (plan.viewFile) NotePage(plan, result);
            if (m_line.json) {
                written = WriteOut(JsonLine(plan, result));
            } else if (!m_line.quiet) {
                written = WriteOut(outcome.skipped ? SkippedText(plan) : SummaryText(plan, result));
            }
        });
        return written;
    }

    void NotePage(const InputPlan& plan, const JobResult& result) {
        const auto index = ViewIndexFile(m_line);
        if (!index) return;
        const auto& d = result.data;
        m_pages.push_back({plan.demo ? plan.display : plan.input, ViewLink(*index, *plan.viewFile),
                           result.songSeconds, d.tempo, d.cutHints.time.size(),
                           d.flashHints.time.size(), d.loudness.time.size()});
    }

    const CommandLine& m_line;
    const std::vector<InputPlan> m_plans;
    const AnalyserModule& m_module;
    LibraryRun* m_library;
    ProgressDisplay m_progress;
    std::mutex m_mutex;
    std::condition_variable m_done;
    std::vector<std::optional<Outcome>> m_results;
    std::vector<size_t> m_order;        // the plans' indices in the order they start
    std::vector<size_t> m_reportOrder;  // and in the order they are reported
    std::atomic<size_t> m_next{0};
    unsigned m_idleWorkers = 0;
    bool m_pipeClosed = false;
    size_t m_withoutSound = 0;
    std::vector<ViewIndexEntry> m_pages;
};

// The index of the pages written, for a --view directory; false after saying why it could
// not be written.
bool WriteViewIndex(const CommandLine& line, const std::vector<ViewIndexEntry>& pages) {
    const auto index = ViewIndexFile(line);
    if (!index) return true;
    const FileStatus written = WriteFileAtomically(index->string(), BuildViewIndex(pages));
    if (written.ok()) return true;
    WriteError("cannot write the index page " + index->string() + ": " + written.reason);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // A closed standard output shows as a failed write; a file-size limit as a failed save.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    // Ctrl-C, a terminal hang-up, a quit or a polite kill: the run is cancelled and cleaned up,
    // also while it waits for a list.
    PrepareInterruption();
    for (const int cancelling : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        HandleSignal(cancelling, OnInterrupt);

    const ParseOutcome parsed = ParseCommandLine(argc, argv);
    if (!parsed.run) return parsed.exitCode;
    CommandLine line = *parsed.run;
    g_quiet = line.quiet;
    if (line.library.mergeManifests) return MergeManifestFiles(line);
    if (line.markers.fromData && !parsed.versionAsked)
        return ExportMarkersFromData(line, {WriteError, WriteNote}, g_cancel);
    if (line.json || line.output == kStandardOutputTarget) KeepStandardOutputForResults();

    LibraryInputs gathered;
    std::vector<UnreadableFolder> unreadable;
    if (line.library.ListsInputs() && !parsed.versionAsked) {
        try {
            gathered = GatherLibraryInputs(line.inputs, line.library);
        } catch (const LibraryInputError& error) {
            WriteError(error.what());
            return kUsageError;
        } catch (const Interrupted&) {
            EndIfInterrupted();
            return kSomeFailed;
        }
        // A folder that cannot be read is a failure of the run: named here, in the manifest
        // and in the exit status.
        for (const auto& folder : gathered.unreadable) {
            WriteError(folder.reason);
            if (line.json) WriteOut(InputJsonLine(folder.path, "error", folder.reason));
        }
        unreadable = gathered.unreadable;
        line.inputs = gathered.inputs;
        if (line.inputs.empty() && unreadable.empty()) {
            // A list left empty on purpose (an empty shard of a library): nothing to do, but
            // the manifest is still there for the merge.
            std::string why;
            if (const auto clash = WhyManifestClashesWithRun(line, {})) {
                WriteError(*clash);
                return kUsageError;
            }
            if (line.library.manifest && !ManifestWriter::Open(*line.library.manifest, why)) {
                WriteError(why);
                return kSomeFailed;
            }
            WriteNote(EmptyInputNote(line.library, gathered));
            return kAllDone;
        }
    }

    std::vector<InputPlan> plans;
    if (!parsed.versionAsked) {
        try {
            plans = PlanOutputs(line);
            for (auto& plan : plans) plan.foundBySearch = gathered.foundBySearch.count(plan.input);
        } catch (const UsageError& error) {
            WriteError(error.what());
            return kUsageError;
        }
        if (const auto clash = WhyManifestClashesWithRun(line, plans)) {
            WriteError(*clash);
            return kUsageError;
        }
    }

    if (parsed.versionAsked) return PrintVersion(line);
    std::unique_ptr<AnalyserModule> module;
    try {
        module = LoadModule(line);
    } catch (const ModuleError& error) {
        WriteError(error.what());
        return kSomeFailed;
    }

    std::unique_ptr<LibraryRun> library;
    if (line.library.KeepsRecords() || line.library.keepTreeRoot) {
        const auto settings = CurrentSettings(line, *module);
        if (!settings) return kSomeFailed;
        try {
            library = std::make_unique<LibraryRun>(line.library, *settings, OutputChoicesOf(line));
        } catch (const LibraryRunError& error) {
            WriteError(error.what());
            return kSomeFailed;
        }
    }

    if (library)
        for (const auto& folder : unreadable) library->FinishUnreadable(folder);

    AnalyseOneAtATimeWhileDumping(line, plans.size());
    MakeTargetDirectories(plans);
    const auto started = std::chrono::steady_clock::now();
    int exitCode;
    bool pipeClosed;
    {
        Batch batch(line, std::move(plans), *module, library.get());
        exitCode = batch.Run();
        pipeClosed = batch.PipeClosed();
        if (const size_t videos = batch.WithoutSound(); videos > 0 && !pipeClosed && !library)
            WriteNote(std::to_string(videos) +
                      (videos == 1 ? " video found by -r has no sound track and was skipped"
                                   : " videos found by -r have no sound track and were skipped"));
        if (!pipeClosed && !g_cancel && !WriteViewIndex(line, batch.Pages()))
            exitCode = kSomeFailed;
    }
    if (!unreadable.empty()) exitCode = kSomeFailed;
    if (library) {
        if (library->Failed()) exitCode = kSomeFailed;
        if (!pipeClosed)
            WriteNote(library->Summary(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count()));
    }
    if (pipeClosed) exitCode = EndAfterOutputFailure(exitCode);
    EndIfInterrupted();
    return exitCode;
}
