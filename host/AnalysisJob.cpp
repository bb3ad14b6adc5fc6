#include "AnalysisJob.h"

#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <future>
#include <optional>
#include <span>

#include "AnalysisSession.h"
#include "AudioDecoder.h"
#include "DemoSong.h"
#include "InputList.h"
#include "LongestSong.h"
#include "MarkerExport.h"
#include "OutputCheck.h"
#include "PlotDrawing.h"
#include "Sha256.h"
#include "SongStream.h"
#include "datastore/AtomicFileWrite.h"
#include "markers/BeatGrid.h"
#include "markers/SongLevel.h"
#include "view/ViewPage.h"
#include "view/ViewPageFeed.h"
#include "waveform/MonoMix.h"

namespace {

class JobFailure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

std::unique_ptr<PcmStream> OpenStream(const JobRequest& request, const std::atomic<bool>& cancel) {
    if (request.plan.demo) return std::make_unique<DemoSongStream>();
    try {
        return OpenSongStream(request.plan.input, &cancel, request.decodeThreads);
    } catch (const DecodeError& error) {
        throw JobFailure(error.what());
    }
}

// The mono signal the picture's waveform shows, built as the decoder goes so that the song
// itself is never kept.
class WaveformFeed {
  public:
    void operator()(std::span<const int16_t> interleaved, int channels) {
        m_envelope.Feed(MonoMix(interleaved, channels, m_mono));
    }
    const WaveformEnvelope& Envelope() const { return m_envelope; }

  private:
    WaveformEnvelope m_envelope;
    std::vector<int16_t> m_mono;
};

// The hash of the PCM as the analyser gets it, fed block by block as the decoder goes.
class PcmHash {
  public:
    void operator()(std::span<const int16_t> interleaved) {
        if constexpr (std::endian::native == std::endian::little) {
            m_hash.Update(interleaved.data(), interleaved.size_bytes());
        } else {
            m_bytes.resize(interleaved.size_bytes());
            for (size_t i = 0; i < interleaved.size(); ++i) {
                const auto sample = static_cast<uint16_t>(interleaved[i]);
                m_bytes[2 * i] = static_cast<uint8_t>(sample & 0xff);
                m_bytes[2 * i + 1] = static_cast<uint8_t>(sample >> 8);
            }
            m_hash.Update(m_bytes.data(), m_bytes.size());
        }
    }
    std::string HexDigest() { return m_hash.HexDigest(); }

  private:
    Sha256 m_hash;
    std::vector<uint8_t> m_bytes;
};

// A directory of the job's own for a data file that is not left (it goes to standard output,
// or is only printed as a JSON line): the analyser
// saves the file there, the job takes its text, and the directory goes with the job.
class PrivateDirectory {
  public:
    PrivateDirectory() {
        const char* temporary = std::getenv("TMPDIR");
        std::string pattern =
            std::string(temporary && *temporary ? temporary : "/tmp") + "/musicanalyse-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            throw JobFailure("cannot make a directory for the data file in " +
                             std::filesystem::path(pattern).parent_path().string() + ": " +
                             DescribeErrno(errno));
        m_path = pattern;
    }
    ~PrivateDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    PrivateDirectory(const PrivateDirectory&) = delete;
    PrivateDirectory& operator=(const PrivateDirectory&) = delete;
    const std::filesystem::path& path() const { return m_path; }

  private:
    std::filesystem::path m_path;
};

class Job {
  public:
    Job(const JobRequest& request, const AnalyserModule& module, ProgressDisplay& progress,
        const std::atomic<bool>& cancel)
        : m_request(request),
          m_module(module),
          m_progress(progress),
          m_cancel(cancel),
          m_markers(request.plan.markerFiles, request.outputs.markerChoice) {}

    void Run(JobResult& result);
    // Takes away the outputs this job created, for a song that failed or was cancelled.
    void RemoveCreatedFiles();

  private:
    void PrepareOutputs();
    // Reads the stream into `head` until it holds `frames` frames or the stream ends; false
    // once the stream has ended.
    bool ReadHead(std::vector<int16_t>& head, int64_t frames, const PcmFormat& format);
    // Reads the next chunk into `chunk`; false once the stream has ended (or broke off).
    bool ReadChunk(std::vector<int16_t>& chunk, const PcmFormat& format);
    void Analyse(JobResult& result, std::vector<int16_t>& head, bool more);
    void Plot(const JobResult& result);
    // The page is made on a thread of its own from the data as soon as it is read back, while
    // the data file is synced and put in place (StartPage); View publishes it after the data
    // file and the picture, as it always was.
    struct PageMade {
        FileStatus written;            // the page written and synced to its temporary file
        std::optional<BeatGrid> grid;  // the page's beat grid, for the markers too
    };
    void StartPage(MusicAnalysisData data, double songSeconds);
    PageMade MakePage(MusicAnalysisData data, double songSeconds);
    void View(const JobResult& result);
    // The level the markers' silence gate reads: the page's when there is a page.
    const SongLevel* MarkerLevel() const {
        return m_viewFeed ? &m_viewFeed->Level() : m_level ? &*m_level : nullptr;
    }
    // The song as the page may find it: its file, or none for the demo and standard input.
    std::optional<std::filesystem::path> SongFile() const {
        if (m_request.plan.demo || m_request.plan.input == "-") return std::nullopt;
        return std::filesystem::path(m_request.plan.input);
    }
    // Commits a file written whole (`written`, its writer's status) through its writer, which
    // was begun before the analysis; `what` names it in the message of a failure.
    void Publish(AtomicFileWrite& out, FileStatus written, const std::filesystem::path& path,
                 const std::string& what, size_t output);

    const JobRequest& m_request;
    const AnalyserModule& m_module;
    ProgressDisplay& m_progress;
    const std::atomic<bool>& m_cancel;

    std::unique_ptr<PcmStream> m_stream;
    std::vector<std::string> m_warnings;
    WaveformFeed m_waveform;
    std::unique_ptr<PcmHash> m_pcmHash;
    std::unique_ptr<AtomicFileWrite> m_plotOut;
    std::unique_ptr<AtomicFileWrite> m_viewOut;
    std::optional<ViewPageFeed> m_viewFeed;               // what the page needs of the sound
    std::unique_ptr<CompressedAudioEncoder> m_pageAudio;  // the song compressed for its page
    std::optional<PrivateDirectory> m_dataDirectory;      // for a data file that is not left
    MarkerExport m_markers;
    std::optional<SongLevel> m_level;    // for the markers' silence gate, when there is no page
    std::optional<BeatGrid> m_pageGrid;  // the grid the page was marked with
    // For the data file, the label track, the picture and the page, in that order: whether
    // each was missing before the run, and the file the run put there (unknown until it did).
    static constexpr size_t kOutputs = 4;
    std::optional<std::filesystem::path> Output(size_t i) const {
        if (i == 0 && !LeavesDataFile(m_request.plan)) return std::nullopt;
        return i == 0   ? std::optional(m_request.plan.dataFile)
               : i == 1 ? m_request.plan.labelsFile
               : i == 2 ? m_request.plan.plotFile
                        : m_request.plan.viewFile;
    }
    bool m_wasMissing[kOutputs] = {};
    FileIdentity m_published[kOutputs];
    // Last, so that the page's thread has ended before anything it reads goes.
    std::future<PageMade> m_page;
};

void Job::Run(JobResult& result) {
    const auto started = std::chrono::steady_clock::now();
    // A name the analyser would refuse is refused before the input is even opened.
    for (const auto* name : {&m_request.plan.dataFile,
                             m_request.plan.labelsFile ? &*m_request.plan.labelsFile : nullptr}) {
        if (name == nullptr) continue;
        if (auto why = WhyAnalyserRefusesName(*name)) throw JobFailure(*why);
    }
    m_stream = OpenStream(m_request, m_cancel);
    PrepareOutputs();
    if (m_request.hashPcm) m_pcmHash = std::make_unique<PcmHash>();
    result.origin = m_stream->Origin();
    result.format = m_stream->Format();
    if (m_request.plan.viewFile) m_viewFeed.emplace(result.format.rate);
    if (!m_request.plan.markerFiles.empty() && !m_viewFeed) m_level.emplace(result.format.rate);
    // A page that embeds a song browsers cannot play as it is carries it compressed from the
    // samples decoded for the analysis.
    if (m_request.plan.viewFile && EmbedNeedsCompressing(m_request.outputs.viewAudio, SongFile())) {
        try {
            m_pageAudio = OpenSongEncoder(result.format.rate, result.format.channels);
        } catch (const DecodeError& error) {
            throw JobFailure(std::string("cannot make the page: ") + error.what());
        }
    }

    // The first second is read before the analyser is created: a stream without a single
    // frame leaves no data file behind, and a song shorter than a second is analysed with a
    // warning.
    const int64_t shortest = ShortestSongFrames(result.format.rate);
    std::vector<int16_t> head;
    const bool more = ReadHead(head, shortest, result.format);
    const int64_t frames = static_cast<int64_t>(head.size()) / result.format.channels;
    if (frames < shortest) {
        for (auto& warning : m_stream->TakeWarnings()) m_warnings.push_back(std::move(warning));
        if (frames == 0 && !m_cancel) {
            result.warnings = m_warnings;
            throw JobFailure(kNoAudioToAnalyse);
        }
        if (!m_cancel) m_warnings.push_back(ShortSongWarning(frames, result.format.rate));
    }

    Analyse(result, head, more);
    if (result.cancelled) return;
    if (m_request.plan.plotFile) Plot(result);
    if (m_request.plan.viewFile) View(result);
    if (!m_request.plan.markerFiles.empty()) {
        const MarkerSong song{m_request.plan.demo ? "" : m_request.plan.input, result.songSeconds};
        const BeatGrid* grid = m_pageGrid ? &*m_pageGrid : nullptr;
        if (auto why = m_markers.Write(result.data, song, MarkerLevel(), grid))
            throw JobFailure(*why);
        result.markerCount = m_markers.MarkerCount();
    }
    result.elapsedSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    result.ok = true;
}

// Every output is judged by the writer's rules before any analysis: a device, a pipe, a
// directory or a read-only file is refused at once, never renamed over.
void Job::PrepareOutputs() {
    for (size_t i = 0; i < kOutputs; ++i) {
        const std::optional<std::filesystem::path> output = Output(i);
        if (!output) continue;
        if (auto why = WhyCannotWrite(*output)) throw JobFailure(*why);
        std::error_code error;
        m_wasMissing[i] = !std::filesystem::exists(*output, error) && !error;
    }
    const bool songHasFile = !m_request.plan.demo && m_request.plan.input != "-";
    if (auto why = m_markers.Prepare(songHasFile)) throw JobFailure(*why);
    if (!LeavesDataFile(m_request.plan)) m_dataDirectory.emplace();
    // The data file and the label track are published by the analysis session.
    const auto begin = [](const std::optional<std::filesystem::path>& path) {
        std::unique_ptr<AtomicFileWrite> out;
        if (!path) return out;
        out = std::make_unique<AtomicFileWrite>(path->string());
        const FileStatus begun = out->Begin();
        if (!begun.ok()) throw JobFailure("cannot write " + path->string() + ": " + begun.reason);
        return out;
    };
    m_plotOut = begin(m_request.plan.plotFile);
    m_viewOut = begin(m_request.plan.viewFile);
}

bool Job::ReadChunk(std::vector<int16_t>& chunk, const PcmFormat& format) {
    const size_t before = chunk.size();
    bool more = false;
    try {
        more = m_stream->Read(chunk);
    } catch (const std::exception& error) {
        // What was decoded before is still worth analysing.
        m_warnings.push_back(std::string("decoding stopped early: ") + error.what());
    }
    const auto fresh = std::span<const int16_t>(chunk).subspan(before);
    if (m_request.plan.plotFile && !fresh.empty()) m_waveform(fresh, format.channels);
    if (m_viewFeed) {
        m_viewFeed->Feed(fresh, format.channels);
        // Past the most a page embeds the page is refused anyway.
        if (m_pageAudio && !fresh.empty() && m_pageAudio->Size() <= kMostEmbeddedAudioBytes)
            m_pageAudio->Feed(fresh);
    }
    if (m_pcmHash) (*m_pcmHash)(fresh);
    if (m_level) m_level->Feed(fresh, format.channels);
    return more;
}

bool Job::ReadHead(std::vector<int16_t>& head, int64_t frames, const PcmFormat& format) {
    bool more = true;
    while (more && !m_cancel && static_cast<int64_t>(head.size()) < frames * format.channels)
        more = ReadChunk(head, format);
    return more;
}

void Job::Analyse(JobResult& result, std::vector<int16_t>& head, bool more) {
    SessionSettings settings;
    settings.format = {result.format.rate, result.format.channels};
    settings.packetFrames = m_request.packetFrames;
    settings.dataFile =
        m_dataDirectory ? m_dataDirectory->path() / "data.mmdf.json" : m_request.plan.dataFile;
    settings.labelsFile = m_request.plan.labelsFile;
    settings.mixToMono = true;
    settings.loudness = m_request.loudness;
    std::optional<AnalysisSession> session;
    try {
        session.emplace(m_module, settings);
    } catch (const SessionError& error) {
        throw JobFailure(error.what());
    }

    m_progress.Begin(m_request.id, m_request.plan.display, result.origin.durationSeconds);
    bool taken = session->Push(head);
    head = {};
    std::vector<int16_t> chunk;
    while (taken && more && !m_cancel && !session->Cut()) {
        chunk.clear();
        more = ReadChunk(chunk, result.format);
        taken = session->Push(chunk);
        m_progress.Update(m_request.id, session->SecondsAnalysed());
    }
    // A song cut short by a cancellation is never delivered as if it had ended.
    if (!m_cancel) {
        for (auto& warning : m_stream->TakeWarnings()) m_warnings.push_back(std::move(warning));
        if (session->Cut()) m_warnings.push_back(LongSongWarning());
        session->EndOfStream();
        while (!m_cancel && !session->WaitForCompletion(100))
            m_progress.Update(m_request.id, session->SecondsAnalysed());
    }
    m_progress.End(m_request.id);
    result.warnings = m_warnings;
    if (m_cancel) {
        session->Cancel();
        result.cancelled = true;
        return;
    }

    SessionResult outcome = session->Finish([this](const SessionResult& read) {
        if (m_viewFeed) StartPage(read.data, read.songSeconds);
    });
    m_published[0] = outcome.dataFileIdentity;
    m_published[1] = outcome.labelsFileIdentity;
    result.songSeconds = outcome.songSeconds;
    if (!outcome.ok) throw JobFailure(outcome.error);
    result.data = std::move(outcome.data);
    result.dataFileText = std::move(outcome.dataFileText);
    if (m_pcmHash) result.pcmSha256 = m_pcmHash->HexDigest();
}

void Job::Plot(const JobResult& result) {
    PlotData plot;
    plot.fileName = m_request.plan.display;
    plot.durationSeconds = result.songSeconds;
    plot.waveform = m_waveform.Envelope();
    plot.descriptors = result.data;
    if (m_request.outputs.plotBeats)
        plot.beats = FitSongBeatGrid(result.data, result.songSeconds).beats;
    // Drawn whole before it replaces a picture that was there, through the writer every
    // output goes through.
    std::string bytes;
    std::string error;
    if (!EncodePlotByModule(plot, m_request.plan.plotFile->string(), bytes, error))
        throw JobFailure("cannot draw the plot: " + error);
    Publish(*m_plotOut, m_plotOut->Write(bytes), *m_request.plan.plotFile,
            "cannot draw the plot: cannot write plot", 2);
}

void Job::StartPage(MusicAnalysisData data, double songSeconds) {
    // On a thread when one can be had, else when the page is taken.
    m_page = std::async([this, data = std::move(data), songSeconds]() mutable {
        return MakePage(std::move(data), songSeconds);
    });
}

Job::PageMade Job::MakePage(MusicAnalysisData data, double songSeconds) {
    PageMade made;
    const MarkerChoice& choice = m_request.outputs.viewChoice;
    if (choice.beats) made.grid = FitSongBeatGrid(data, songSeconds);
    ViewSong song;
    song.fileName = m_request.plan.demo ? m_request.plan.display : m_request.plan.input;
    song.durationSeconds = songSeconds;
    m_viewFeed->Finish(data, songSeconds, choice, song, made.grid ? &*made.grid : nullptr);
    song.data = std::move(data);
    try {
        std::optional<CompressedSong> compressed;
        if (m_pageAudio)
            compressed = CompressedSong{m_pageAudio->Finish(), kCompressedAudioMimeType};
        song.audio = ChooseViewAudio(m_request.outputs.viewAudio, *m_request.plan.viewFile,
                                     SongFile(), compressed ? &*compressed : nullptr);
    } catch (const DecodeError& error) {
        throw JobFailure(std::string("cannot make the page: ") + error.what());
    } catch (const ViewError& error) {
        throw JobFailure(std::string("cannot make the page: ") + error.what());
    }
    // Synced here, beside the data file's own sync.
    made.written = m_viewOut->Write(BuildViewPage(song));
    if (made.written.ok()) made.written = m_viewOut->Sync();
    return made;
}

void Job::View(const JobResult& result) {
    if (!m_page.valid()) StartPage(result.data, result.songSeconds);
    PageMade made = m_page.get();
    m_pageGrid = std::move(made.grid);
    Publish(*m_viewOut, made.written, *m_request.plan.viewFile, "cannot write the page", 3);
}

void Job::Publish(AtomicFileWrite& out, FileStatus written, const std::filesystem::path& path,
                  const std::string& what, size_t output) {
    FileStatus status = std::move(written);
    if (status.ok()) status = out.Commit();
    if (!status.ok()) {
        throw JobFailure(
            what + " '" + path.string() +
            "': " + (status.systemError != 0 ? DescribeErrno(status.systemError) : status.reason));
    }
    m_published[output] = out.Published();
}

// Only what this run created and still owns: a file another process has put there since
// stays, and so does one this run replaced.
void Job::RemoveCreatedFiles() {
    for (size_t i = 0; i < kOutputs; ++i) {
        if (m_wasMissing[i] && Output(i)) RemoveIfStillOwned(Output(i)->string(), m_published[i]);
    }
    m_markers.RemoveCreated();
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
    result.withoutSound = !result.ok && request.plan.foundBySearch &&
                          HasVideoFileExtension(request.plan.input) &&
                          result.error == kNoAudioStreamReason;
    // What fails once the run is being cancelled (a stream cut short, a graph stopped) is
    // the cancellation, not a fault of the song.
    if (!result.ok && cancel) result.cancelled = true;
    return result;
}
