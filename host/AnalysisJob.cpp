#include "AnalysisJob.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>

#include "AudioDecoder.h"
#include "DecodingPump.h"
#include "PcmSourceFilter.h"
#include "Printf.h"
#include "datastore/MusicAnalysisDS.h"
#include "filter/IMediaAnalyser.h"
#include "host/plot/RenderPlot.h"
#include "platform/WideString.h"

namespace {

class JobFailure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Root may write where the permission bits say no, so the only sure test of a directory is
// to create a file in it.
void CheckWritableDirectory(const std::filesystem::path& file) {
    std::filesystem::path dir = file.parent_path();
    if (dir.empty()) dir = ".";
    std::error_code error;
    if (!std::filesystem::is_directory(dir, error))
        throw JobFailure("cannot write " + file.string() + ": no such directory " + dir.string());
    std::string probe = (dir / ".musicanalyse-probe-XXXXXX").string();
    int fd = mkstemp(probe.data());
    if (fd < 0)
        throw JobFailure("cannot write " + file.string() + ": " + std::strerror(errno) + " (" +
                         dir.string() + ")");
    close(fd);
    unlink(probe.c_str());
}

std::unique_ptr<PcmStream> OpenStream(const JobRequest& request, const std::atomic<bool>& cancel) {
    if (request.demo) return std::make_unique<DemoSongStream>(request.demoParams);
    try {
        return std::make_unique<AudioDecoder>(request.input, &cancel);
    } catch (const DecodeError& error) {
        throw JobFailure(error.what());
    }
}

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The mono signal the picture's waveform shows, built as the decoder goes so that the song
// itself is never kept.
class WaveformFeed {
  public:
    void operator()(std::span<const int16_t> interleaved, int channels) {
        if (channels == 1) {
            m_envelope.Feed(interleaved);
            return;
        }
        m_mono.resize(interleaved.size() / channels);
        for (size_t f = 0; f < m_mono.size(); ++f) {
            int sum = 0;
            for (int c = 0; c < channels; ++c) sum += interleaved[f * channels + c];
            m_mono[f] = static_cast<int16_t>(sum / channels);
        }
        m_envelope.Feed(m_mono);
    }
    const WaveformEnvelope& Envelope() const { return m_envelope; }

  private:
    WaveformEnvelope m_envelope;
    std::vector<int16_t> m_mono;
};

class Job {
  public:
    Job(const JobRequest& request, const AnalyserModule& module, ProgressDisplay& progress,
        const std::atomic<bool>& cancel)
        : m_request(request), m_module(module), m_progress(progress), m_cancel(cancel) {}

    void Run(JobResult& result);
    // Takes away the outputs this job created, for a song that failed or was cancelled.
    void RemoveCreatedFiles();

  private:
    void PrepareOutputs();
    void CreateAnalyser();
    void RunGraph(JobResult& result);
    void ReadBack(JobResult& result);
    void Plot(const JobResult& result);

    const JobRequest& m_request;
    const AnalyserModule& m_module;
    ProgressDisplay& m_progress;
    const std::atomic<bool>& m_cancel;

    std::unique_ptr<DecodingPump> m_pump;
    WaveformFeed m_waveform;
    ComPtr<IBaseFilter> m_analyser;
    ComPtr<IMediaAnalyser> m_mediaAnalyser;
    std::vector<std::filesystem::path> m_newFiles;  // outputs that did not exist before
};

void Job::Run(JobResult& result) {
    const auto started = std::chrono::steady_clock::now();
    std::unique_ptr<PcmStream> stream = OpenStream(m_request, m_cancel);
    PrepareOutputs();

    DecodingPump::Observer observer;
    if (m_request.plotFile) observer = std::ref(m_waveform);
    m_pump = std::make_unique<DecodingPump>(std::move(stream), m_request.packetFrames, observer,
                                            &m_cancel);
    result.origin = m_pump->Origin();
    result.format = m_pump->Format();
    m_pump->Start();

    const int64_t shortest = static_cast<int64_t>(kShortestSongSeconds * result.format.rate);
    const int64_t frames = m_pump->Queue().WaitForFrames(shortest);
    if (frames < shortest) {
        m_pump->Join();
        result.warnings = m_pump->Warnings();
        throw JobFailure(Printf("too short to analyse: %.2f s (at least %.0f s is needed)",
                                double(frames) / result.format.rate, kShortestSongSeconds));
    }

    CreateAnalyser();
    RunGraph(result);
    if (result.cancelled) return;
    ReadBack(result);
    if (m_request.plotFile) Plot(result);
    result.elapsedSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    result.ok = true;
}

void Job::PrepareOutputs() {
    std::vector<std::filesystem::path> outputs = {m_request.dataFile};
    if (m_request.labelsFile) outputs.push_back(*m_request.labelsFile);
    if (m_request.plotFile) outputs.push_back(*m_request.plotFile);
    for (const auto& output : outputs) {
        std::error_code error;
        if (std::filesystem::is_directory(output, error))
            throw JobFailure("cannot write " + output.string() + ": it is a directory");
        CheckWritableDirectory(output);
        if (!std::filesystem::exists(output, error)) m_newFiles.push_back(output);
    }
}

void Job::CreateAnalyser() {
    HRESULT hr = m_module.CreateAnalyser(m_analyser);
    if (FAILED(hr)) throw JobFailure("cannot create the analyser: " + DescribeHresult(hr));
    ComPtr<IFileSinkFilter> sink;
    hr = m_analyser.As(IID_IFileSinkFilter, sink);
    if (FAILED(hr)) throw JobFailure("the analyser has no file sink: " + DescribeHresult(hr));
    hr = m_analyser.As(IID_IMediaAnalyser, m_mediaAnalyser);
    if (FAILED(hr)) throw JobFailure("the analyser has no IMediaAnalyser: " + DescribeHresult(hr));

    // The analyser takes names of up to 260 characters and answers 206 for longer ones.
    const std::wstring dataName = Utf8ToWide(m_request.dataFile.string());
    hr = sink->SetFileName(dataName.c_str(), nullptr);
    if (hr != S_OK)
        throw JobFailure("the analyser refused the data file name " + m_request.dataFile.string() +
                         (hr == 206 ? ": longer than 260 characters" : ": " + DescribeHresult(hr)));
    if (m_request.labelsFile) {
        const std::wstring labelsName = Utf8ToWide(m_request.labelsFile->string());
        hr = m_mediaAnalyser->SetSecondFileName(labelsName.c_str());
        if (hr != S_OK)
            throw JobFailure(
                "the analyser refused the label file name " + m_request.labelsFile->string() +
                (hr == 206 ? ": longer than 260 characters" : ": " + DescribeHresult(hr)));
    }
}

void Job::RunGraph(JobResult& result) {
    HRESULT hr = S_OK;
    ComPtr<CPcmSourceFilter> source = ComPtr<CPcmSourceFilter>::Adopt(
        CPcmSourceFilter::Create(m_pump->Queue(), result.format, m_request.packetFrames, &hr));
    if (!source) throw JobFailure("cannot create the source filter: " + DescribeHresult(hr));

    HRESULT status = S_OK;
    LONG event = 0;
    bool completed = false;
    {
        CFilterGraph graph;
        if (FAILED(hr = graph.AddFilter(source.get(), L"Source")) ||
            FAILED(hr = graph.AddFilter(m_analyser.get(), L"Music Analyser")))
            throw JobFailure("cannot build the filter graph: " + DescribeHresult(hr));
        ComPtr<IPin> input;
        hr = m_analyser->FindPin(L"Input", input.put());
        if (FAILED(hr))
            throw JobFailure("the analyser has no pin \"Input\": " + DescribeHresult(hr));
        hr = graph.ConnectDirect(source->OutputPin(), input.get(), nullptr);
        if (FAILED(hr))
            throw JobFailure("the analyser does not take the source's PCM: " + DescribeHresult(hr));

        m_progress.Begin(m_request.id, m_request.display, result.origin.durationSeconds);
        hr = graph.Run();
        if (FAILED(hr)) {
            m_progress.End(m_request.id);
            throw JobFailure("cannot run the filter graph: " + DescribeHresult(hr));
        }
        while (!m_cancel) {
            if (graph.WaitForCompletion(100, &status, &event) == S_OK) {
                completed = true;
                break;
            }
            REFERENCE_TIME start = 0, stop = 0;
            if (SUCCEEDED(m_mediaAnalyser->GetLastSampleTimes(&start, &stop)))
                m_progress.Update(m_request.id, double(stop) / kMediaUnitsPerSecond);
        }
        m_progress.End(m_request.id);
        graph.Stop();
    }
    m_pump->Join();
    result.warnings = m_pump->Warnings();
    if (!completed) {
        result.cancelled = true;
        return;
    }

    REFERENCE_TIME start = 0, stop = 0;
    m_mediaAnalyser->GetLastSampleTimes(&start, &stop);
    result.songSeconds = double(stop) / kMediaUnitsPerSecond;
    if (FAILED(status)) {
        if (event == EC_COMPLETE)
            throw JobFailure("cannot save " + m_request.dataFile.string() + ": " +
                             DescribeHresult(status));
        throw JobFailure("the analysis stopped: " + DescribeHresult(status));
    }
}

void Job::ReadBack(JobResult& result) {
    std::string why;
    if (!MusicAnalysisDS::Load(Utf8ToWide(m_request.dataFile.string()), result.data, why))
        throw JobFailure("the data file " + m_request.dataFile.string() +
                         " was not written correctly: " + why);
    result.dataFileText = ReadText(m_request.dataFile);
}

void Job::Plot(const JobResult& result) {
    PlotData plot;
    plot.fileName = m_request.display;
    plot.durationSeconds = result.songSeconds;
    plot.tempo = result.data.tempo;
    plot.waveform = m_waveform.Envelope();
    plot.loudnessTime = result.data.loudness.time;
    plot.loudnessValue = result.data.loudness.value;
    plot.cutHintTime = result.data.cutHints.time;
    plot.cutHintValue = result.data.cutHints.value;
    plot.flashHintTime = result.data.flashHints.time;
    plot.flashHintValue = result.data.flashHints.value;
    // Drawn beside the target under a passing name (with the target's extension, which
    // picks the format) and renamed into place, so that a picture there before is replaced
    // whole or not at all.
    namespace fs = std::filesystem;
    std::error_code ignored;
    fs::path target = *m_request.plotFile;
    if (fs::is_symlink(target, ignored)) target = fs::weakly_canonical(target, ignored);
    std::string name = ".";
    name += target.stem().string();
    name += ".tmp-";
    name += std::to_string(getpid());
    name += target.extension().string();
    const fs::path temporary = target.parent_path() / name;
    std::string error;
    if (!RenderPlot(plot, temporary.string(), error)) {
        fs::remove(temporary, ignored);
        // The message names the file asked for.
        if (const size_t at = error.find(temporary.string()); at != std::string::npos)
            error.replace(at, temporary.string().size(), target.string());
        throw JobFailure("cannot draw the plot: " + error);
    }
    std::error_code renameError;
    fs::rename(temporary, target, renameError);
    if (renameError) {
        fs::remove(temporary, ignored);
        throw JobFailure("cannot write the plot " + target.string() + ": " + renameError.message());
    }
}

void Job::RemoveCreatedFiles() {
    std::error_code error;
    for (const auto& file : m_newFiles) std::filesystem::remove(file, error);
}

}  // namespace

JobResult RunAnalysisJob(const JobRequest& request, const AnalyserModule& module,
                         ProgressDisplay& progress, const std::atomic<bool>& cancel) {
    JobResult result;
    Job job(request, module, progress, cancel);
    try {
        job.Run(result);
    } catch (const JobFailure& failure) {
        result.error = failure.what();
    } catch (const std::bad_alloc&) {
        result.error = "out of memory";
    } catch (const std::exception& failure) {
        result.error = failure.what();
    }
    if (!result.ok) job.RemoveCreatedFiles();
    // What fails once the run is being cancelled (a stream cut short, a graph stopped) is
    // the cancellation, not a fault of the song.
    if (!result.ok && cancel) result.cancelled = true;
    return result;
}
