// musicanalyse: analyses songs with the music analyser filter and writes their data files.
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "AnalyserModule.h"
#include "AnalysisJob.h"
#include "CommandLine.h"
#include "OutputPaths.h"
#include "Report.h"
#include "filter/IMediaAnalyser.h"

namespace {

constexpr int kAllDone = 0;
constexpr int kSomeFailed = 1;
constexpr int kUsageError = 2;

std::atomic<bool> g_cancel{false};
std::atomic<bool> g_interrupted{false};

extern "C" void OnInterrupt(int) {
    g_interrupted = true;
    g_cancel = true;
}

void WriteError(const std::string& text) {
    std::fputs(("musicanalyse: " + text + "\n").c_str(), stderr);
}

// Standard output as one write per text; false once the reader has gone away.
bool WriteOut(const std::string& text) {
    size_t at = 0;
    while (at < text.size()) {
        ssize_t n = write(STDOUT_FILENO, text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += static_cast<size_t>(n);
    }
    return true;
}

std::unique_ptr<AnalyserModule> LoadModule(const CommandLine& line) {
    const std::filesystem::path path =
        line.modulePath ? std::filesystem::path(*line.modulePath) : AnalyserModule::Find();
    return std::make_unique<AnalyserModule>(path);
}

int PrintVersion(const AnalyserModule& module) {
    ComPtr<IBaseFilter> analyser;
    ComPtr<IMediaAnalyser> mediaAnalyser;
    int32_t version = 0;
    HRESULT hr = module.CreateAnalyser(analyser);
    if (SUCCEEDED(hr)) hr = analyser.As(IID_IMediaAnalyser, mediaAnalyser);
    if (SUCCEEDED(hr)) hr = mediaAnalyser->GetDataStoreVersion(&version);
    if (FAILED(hr)) {
        WriteError("cannot ask the analyser for its data file format: " + DescribeHresult(hr));
        return kSomeFailed;
    }
    WriteOut("musicanalyse " MUSICANALYSE_VERSION "\ndata file format version " +
             std::to_string(version) + "\nanalyser module " + module.Path().string() + "\n");
    return kAllDone;
}

// Directories written with a trailing slash are made when missing; a failure shows up as
// each song's failure to write there.
void MakeTargetDirectories(const CommandLine& line) {
    for (const auto* target : {&line.output, &line.labelsPath, &line.plotPath}) {
        if (*target && !(*target)->empty() && (*target)->back() == '/') {
            std::error_code error;
            std::filesystem::create_directories(**target, error);
        }
    }
}

JobRequest RequestFor(const InputPlan& plan, int id, const CommandLine& line) {
    JobRequest request;
    request.id = id;
    request.input = plan.input;
    request.display = plan.display;
    request.demo = plan.demo;
    request.dataFile = plan.dataFile;
    request.labelsFile = plan.labelsFile;
    request.plotFile = plan.plotFile;
    request.packetFrames = line.packetFrames;
    return request;
}

// Runs the songs on a few worker threads and reports them in the order given.
class Batch {
  public:
    Batch(const CommandLine& line, std::vector<InputPlan> plans, const AnalyserModule& module)
        : m_line(line),
          m_plans(std::move(plans)),
          m_module(module),
          m_progress(isatty(STDERR_FILENO) && !line.quiet),
          m_results(m_plans.size()) {}

    int Run() {
        unsigned workers = m_line.jobs > 0 ? unsigned(m_line.jobs)
                                           : std::max(1u, std::thread::hardware_concurrency());
        workers = std::min<unsigned>(workers, static_cast<unsigned>(m_plans.size()));
        std::vector<std::thread> threads;
        for (unsigned i = 0; i < workers; ++i) threads.emplace_back([this] { Work(); });

        bool anyFailed = false;
        for (size_t i = 0; i < m_plans.size(); ++i) {
            std::unique_lock lock(m_mutex);
            m_done.wait(lock, [&] { return m_results[i] || m_idleWorkers == workers; });
            if (!m_results[i]) break;
            JobResult result = std::move(*m_results[i]);
            lock.unlock();
            if (result.cancelled) break;
            if (!Report(m_plans[i], result)) {
                m_pipeClosed = true;
                g_cancel = true;
                break;
            }
            anyFailed |= !result.ok;
        }
        for (auto& thread : threads) thread.join();
        if (g_cancel) anyFailed = true;
        return anyFailed ? kSomeFailed : kAllDone;
    }

    bool PipeClosed() const { return m_pipeClosed; }

  private:
    void Work() {
        while (!g_cancel) {
            const size_t i = m_next++;
            if (i >= m_plans.size()) break;
            JobResult result = RunAnalysisJob(RequestFor(m_plans[i], int(i), m_line), m_module,
                                              m_progress, g_cancel);
            std::lock_guard lock(m_mutex);
            m_results[i] = std::move(result);
            m_done.notify_all();
        }
        std::lock_guard lock(m_mutex);
        ++m_idleWorkers;
        m_done.notify_all();
    }

    // False when standard output has been closed.
    bool Report(const InputPlan& plan, const JobResult& result) {
        bool written = true;
        m_progress.Print([&] {
            for (const auto& warning : result.warnings)
                WriteError(plan.display + ": warning: " + warning);
            if (!result.ok) {
                WriteError(plan.display + ": " + result.error);
                return;
            }
            written = WriteOut(m_line.json ? JsonLine(result) : SummaryText(plan, result));
        });
        return written;
    }

    const CommandLine& m_line;
    const std::vector<InputPlan> m_plans;
    const AnalyserModule& m_module;
    ProgressDisplay m_progress;
    std::mutex m_mutex;
    std::condition_variable m_done;
    std::vector<std::optional<JobResult>> m_results;
    std::atomic<size_t> m_next{0};
    unsigned m_idleWorkers = 0;
    bool m_pipeClosed = false;
};

}  // namespace

int main(int argc, char** argv) {
    // A closed standard output shows as a failed write; a file-size limit as a failed save.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);

    const ParseOutcome parsed = ParseCommandLine(argc, argv);
    if (!parsed.run) return parsed.exitCode;
    const CommandLine& line = *parsed.run;

    std::vector<InputPlan> plans;
    if (!parsed.versionAsked) {
        try {
            plans = PlanOutputs(line);
        } catch (const UsageError& error) {
            WriteError(error.what());
            return kUsageError;
        }
    }

    std::unique_ptr<AnalyserModule> module;
    try {
        module = LoadModule(line);
    } catch (const ModuleError& error) {
        WriteError(error.what());
        return kSomeFailed;
    }
    if (parsed.versionAsked) return PrintVersion(*module);

    MakeTargetDirectories(line);
    int exitCode;
    bool pipeClosed;
    {
        Batch batch(line, std::move(plans), *module);
        exitCode = batch.Run();
        pipeClosed = batch.PipeClosed();
    }
    if (pipeClosed) {
        // End as a program that did not ignore SIGPIPE would: quietly, by the signal.
        std::signal(SIGPIPE, SIG_DFL);
        std::raise(SIGPIPE);
    }
    if (g_interrupted) return 130;
    return exitCode;
}
