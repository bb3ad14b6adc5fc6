// musicshow: a video of pictures and clips cut on a song's hits and flashed on its highs,
// rendered with MLT, and optionally the MLT project that renders it.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>

#include "AnalyserModule.h"
#include "CutPlanner.h"
#include "CutReport.h"
#include "DurationText.h"
#include "FlashPlanner.h"
#include "MessageText.h"
#include "PendingFile.h"
#include "Pictures.h"
#include "Printf.h"
#include "ProgressBar.h"
#include "ProjectXml.h"
#include "ShotPictures.h"
#include "ShowHints.h"
#include "ShowOptions.h"
#include "SongAnalysis.h"
#include "VideoRender.h"

namespace fs = std::filesystem;

namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsageError = 2;
// Without a beat grid (a song with no hints or tempo), beats of this length set the default
// shot bounds.
constexpr double kFallbackBeatSeconds = 0.5;
// Rates AAC encodes; a song at another rate gets its sound track at 48000 Hz.
constexpr int kAacRates[] = {8000,  11025, 12000, 16000, 22050, 24000,
                             32000, 44100, 48000, 64000, 88200, 96000};

// Set by the signal handler and read by the normal flow: g_cancel is the flag that the picture
// scan, the analysis and the rendering poll, and g_signal keeps which signal it was, for main to
// end by.
std::atomic<bool> g_cancel{false};
std::atomic<int> g_signal{0};

// Does nothing but store two atomics, because little else is allowed in a signal handler. The
// signal's number goes first, so that code that sees g_cancel set also finds g_signal set.
extern "C" void OnSignal(int signal) {
    g_signal = signal;
    g_cancel = true;
}

// The flags stay zero, so SA_RESTART is off and a blocking system call that a signal interrupts
// may return early instead of being resumed.
void CatchSignals() {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(signal, &action, nullptr);
}

// After everything temporary is gone, the process ends by the signal that interrupted it.
[[noreturn]] void EndBySignal(int signal) {
    // Without the default action back in place, raise() would only run OnSignal again and return.
    // The exit below is reached only if the signal did not end the process; it gives the shell's
    // usual code, 130 for SIGINT (128 + 2).
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    std::_Exit(128 + signal);
}

// Writes the program's messages to standard error, one line each. It keeps a reference to the
// progress bar, which must outlive it.
class Messages {
  public:
    explicit Messages(ProgressBar& bar) : m_bar(bar) {}
    void Error(const std::string& text) { Line("musicshow: " + text); }
    void Warning(const std::string& text) { Line("musicshow: warning: " + text); }

  private:
    void Line(const std::string& text) {
        // The bar is cleared first so that the message does not land on the same line. The newline
        // is added after the escaping, which is meant for control characters within the text, such
        // as those in a file name.
        m_bar.Clear();
        std::fputs((EscapeControlCharacters(text) + "\n").c_str(), stderr);
    }
    ProgressBar& m_bar;
};

// A path given by the user wins over the search. Run catches the ModuleError that either way may
// throw.
std::unique_ptr<AnalyserModule> LoadModule(const ShowOptions& options) {
    if (options.modulePath) return std::make_unique<AnalyserModule>(*options.modulePath);
    return std::make_unique<AnalyserModule>(AnalyserModule::Find());
}

// The folder the project's paths are relative to: its own ("." for a bare file name).
fs::path ProjectFolder(const fs::path& project) {
    return project.has_parent_path() ? project.parent_path() : fs::path(".");
}

int AudioRateFor(int songRate) {
    for (int rate : kAacRates)
        if (rate == songRate) return rate;
    return 48000;
}

// Pairs times with values by index and stops at the end of the shorter array, so a surplus on
// either side is dropped.
std::vector<TimedValue> Points(const TimedSeries& series) {
    std::vector<TimedValue> points;
    for (size_t i = 0; i < series.time.size() && i < series.value.size(); ++i)
        points.push_back({series.time[i], series.value[i]});
    return points;
}

// equivalent() sees through links but needs files that exist; for an output not written yet it
// reports an error and returns false. The names are then compared as normalised absolute paths, so
// "./out.mp4" and "out.mp4" still match. The error code overloads keep a missing file from
// throwing.
bool SameFile(const fs::path& a, const fs::path& b) {
    std::error_code error;
    if (fs::equivalent(a, b, error)) return true;
    return fs::absolute(a, error).lexically_normal() == fs::absolute(b, error).lexically_normal();
}

// The pictures that can be shown, each named in a warning when it cannot.
std::vector<Picture> ReadablePictures(const ShowOptions& options, Messages& messages,
                                      ProgressBar& bar) {
    PictureScan scan = FindPictures(options.pictures);
    for (const auto& warning : scan.warnings) messages.Warning(warning);
    // A folder may hold the show's own song, video or project (an earlier run's): never shots.
    std::erase_if(scan.pictures, [&](const Picture& picture) {
        // Done before the probing below, so these files are dropped without a warning.
        return SameFile(picture.path, options.output) || SameFile(picture.path, options.song) ||
               (options.project && SameFile(picture.path, *options.project));
    });
    std::vector<Picture> readable;
    // An interruption leaves the list incomplete; Run checks g_cancel before it uses the result.
    for (size_t i = 0; i < scan.pictures.size() && !g_cancel; ++i) {
        Picture& picture = scan.pictures[i];
        bar.Show("pictures", double(i), double(scan.pictures.size()), ProgressBar::Unit::Count);
        std::string why = WhyNotNameable(picture.path);
        // An empty reason means no objection, so a picture is probed only once its name has
        // passed.
        if (why.empty()) why = ProbePicture(picture);
        if (!why.empty()) {
            messages.Warning(picture.path.string() + ": skipped: " + why);
            continue;
        }
        readable.push_back(std::move(picture));
    }
    bar.Clear();
    return readable;
}

// Takes the show through its stages: pictures, song, plan in frames, project XML, rendering, then
// the final names and the report. Any failure prints one error and returns kFailed. An
// interruption that a stage notices returns kFailed without a message, since main then ends the
// process by the signal.
int Run(const ShowOptions& options) {
    const auto started = std::chrono::steady_clock::now();
    // The bar is drawn only on a terminal, so redirected errors hold just the messages.
    ProgressBar bar(isatty(STDERR_FILENO) && !options.quiet);
    Messages messages(bar);
    auto fail = [&](const std::string& text) {
        messages.Error(text);
        return kFailed;
    };

    if (const std::string why = WhyNotNameable(options.song); !why.empty())
        return fail(options.song.string() + ": " + why + "; rename it");
    std::vector<Picture> pictures = ReadablePictures(options, messages, bar);
    // Comes before the test for an empty list, because an interrupted scan may have found nothing
    // yet and the error would mislead.
    if (g_cancel) return kFailed;
    if (pictures.empty()) return fail("no picture or clip can be shown; nothing written");
    // Without a seed the pictures stay in the order of the scan.
    if (options.seed) ShufflePictures(pictures, *options.seed);

    std::unique_ptr<AnalyserModule> module;
    try {
        module = LoadModule(options);
    } catch (const ModuleError& error) {
        return fail(std::string(error.what()) + "; name it with --module");
    }
    const auto analysing = std::chrono::steady_clock::now();
    SongAnalysis song;
    const std::string songName = options.song.string();
    try {
        song = AnalyseSong(*module, options.song, g_cancel,
                           [&](double done, double total) { bar.Show("analysing", done, total); });
    } catch (const SongError& error) {
        // An interrupted analysis also arrives as a SongError; it is no fault of the song, so
        // nothing is printed.
        if (g_cancel) return kFailed;
        return fail(songName + ": " + error.what());
    }
    bar.Clear();
    for (const auto& warning : song.warnings) messages.Warning(songName + ": " + warning);
    const auto analysed = std::chrono::steady_clock::now();

    // The plan, in frames.
    const FrameRate rate = options.rate;
    ShowDescription show;
    show.rate = rate;
    show.width = options.width;
    show.height = options.height;
    // At least one frame, so that a very short song does not plan an empty video.
    show.totalFrames = std::max<int64_t>(1, rate.FrameAt(song.seconds));
    show.song = options.song;
    show.fit = options.fit;

    const ShowHints hints =
        ChooseShowHints(song.data, song.seconds, song.level, rate,
                        {options.flashes, options.flashThreshold, options.flashesPerSecond});
    // Turns bounds given in beats into seconds. With the fallback of 0.5 s, the default bounds of
    // 2 and 8 beats become 1 s and 4 s, about 25 and 100 frames at 25 frames per second.
    const double beatSeconds = hints.beatSeconds > 0 ? hints.beatSeconds : kFallbackBeatSeconds;
    CutPlanInput cuts;
    cuts.rate = rate;
    cuts.totalFrames = show.totalFrames;
    cuts.hints = hints.cuts;
    cuts.beats = hints.beats;
    cuts.loudness = Points(song.data.loudness);
    cuts.minFrames = std::max<int64_t>(1, rate.FrameAt(options.minShot.Seconds(beatSeconds)));
    cuts.maxFrames = std::max<int64_t>(1, rate.FrameAt(options.maxShot.Seconds(beatSeconds)));
    // Can only be judged once the beat is known, since one bound may be in beats and the other in
    // seconds. A minimum of 3 beats against a maximum of 1.2 s fails at 0.5 s per beat (1.5 s) but
    // passes at 0.3 s (0.9 s).
    if (cuts.minFrames > cuts.maxFrames)
        return fail("--min-shot (" + std::to_string(cuts.minFrames) +
                    " frames) is longer than --max-shot (" + std::to_string(cuts.maxFrames) +
                    " frames) at this tempo");
    // The order matters from here on: the markers are made from the shots and flashes, and
    // pictures are assigned to shots that already exist.
    show.shots = PlanCuts(cuts);
    show.flashes = PlanFlashes(rate, show.totalFrames, hints.flashes, options.flashThreshold);
    show.markers = PlanMarkers(show.shots, show.flashes, rate);
    show.audioChannels = song.channels;
    AssignPictures(show.shots, pictures, rate, ShotLook{options.zoom, options.seed.value_or(0)});
    // Moved only after the assignment has used the list; from here on the pictures are in `show`,
    // and `pictures` must not be read again.
    show.pictures = std::move(pictures);

    // The project (when asked) and the video, each under a temporary name until whole.
    std::optional<PendingFile> project, video;
    try {
        // Their folders are made when missing, as musicanalyse makes its outputs' folders.
        for (const fs::path* target :
             {&options.output, options.project ? &*options.project : nullptr}) {
            std::error_code ignored;  // a folder that cannot be made fails just below
            if (target && target->has_parent_path())
                fs::create_directories(target->parent_path(), ignored);
        }
        if (options.project) project.emplace(*options.project);
        video.emplace(options.output);
    } catch (const std::exception& error) {
        return fail(error.what());
    }
    RenderSettings render;
    if (project) {
        // Written before the rendering, because MLT loads the project from this very file; the
        // video thus comes from the same XML that the user keeps.
        if (const std::string why =
                project->Write(WriteProjectXml(show, ProjectFolder(*options.project)));
            !why.empty())
            return fail(options.project->string() + ": " + why);
        render.project = project->TempPath();
    } else {
        // With no project file there is no folder for paths to be relative to, and the XML is
        // passed on as text.
        render.projectXml = WriteProjectXml(show, std::nullopt);
    }
    render.output = video->TempPath();
    // Chosen from the final name, as the temporary one need not end in the extension that tells
    // the container.
    render.container = ContainerFor(options.output);
    render.audioRate = AudioRateFor(song.rate);
    render.audioChannels = song.channels;
    // RenderVideo counts the frames of the finished file and reports an error if they differ from
    // this.
    render.expectedFrames = show.totalFrames;
    const RenderOutcome rendered = RenderVideo(render, g_cancel, [&](int64_t done, int64_t total) {
        bar.Show("rendering", rate.SecondsAt(done), rate.SecondsAt(total));
    });
    bar.Clear();
    if (rendered.cancelled) return kFailed;
    if (!rendered.ok) return fail(options.output.string() + ": " + rendered.error);
    // The video is committed first, so a project that then fails to commit does not cost the
    // finished video.
    if (const std::string why = video->Commit(); !why.empty())
        return fail(options.output.string() + ": " + why);
    if (project)
        if (const std::string why = project->Commit(); !why.empty())
            return fail(options.project->string() + ": " + why);

    if (options.printCuts) {
        const std::string line = CutReportLine(
            show, {song.seconds, song.data.tempo, beatSeconds, cuts.minFrames, cuts.maxFrames});
        std::fputs(line.c_str(), stdout);
        std::fflush(stdout);
    }
    if (!options.quiet) {
        // The total runs from the start of Run, with the picture scan in it; the analysis time
        // leaves out the loading of the module.
        const double total =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const double analysis = std::chrono::duration<double>(analysed - analysing).count();
        // When the cut report takes standard output, the summary moves to standard error, so that
        // a program reading the report gets nothing else.
        FILE* summary = options.printCuts ? stderr : stdout;
        const std::string first = songName + ": " + DurationText(song.seconds) + ", " +
                                  Printf("%.1f BPM", song.data.tempo) + "; " +
                                  std::to_string(show.shots.size()) + " shots, " +
                                  std::to_string(show.flashes.size()) + " flashes, " +
                                  std::to_string(show.pictures.size()) + " pictures";
        const std::string second =
            "wrote " + options.output.string() +
            (options.project ? " and " + options.project->string() : std::string()) +
            Printf(" in %.2f s (analysis %.2f s)", total, analysis);
        for (const std::string& text : {first, second})
            std::fputs((EscapeControlCharacters(text) + "\n").c_str(), summary);
    }
    return kDone;
}

}  // namespace

int main(int argc, char** argv) {
    ParsedLine line = ParseShowLine(argc, argv);
    if (line.exitCode == -1) {
        std::puts("musicshow " MUSICSHOW_VERSION);
        return kDone;
    }
    // No options means there is only text to print: the help goes to standard output, a usage
    // error to standard error with the program's name before it.
    if (!line.options) {
        std::fputs((line.exitCode == 0 ? line.text : "musicshow: " + line.text + "\n").c_str(),
                   line.exitCode == 0 ? stdout : stderr);
        return line.exitCode;
    }
    CatchSignals();
    const int code = Run(*line.options);
    // Run has returned by now, so its local objects are destroyed; ending by the signal any
    // earlier would skip their destructors.
    if (g_signal != 0) EndBySignal(g_signal);
    return code;
}
