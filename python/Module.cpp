// The extension module musicanalyse: the music analyser filter for Python, byte for byte
// the results of the musicanalyse program.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "BatchAnalysis.h"
#include "FileAnalysis.h"
#include "Interruptible.h"
#include "JsonLine.h"
#include "MessageText.h"
#include "PacketFrames.h"
#include "PathArgument.h"
#include "PushAnalysis.h"
#include "PythonErrors.h"
#include "ResultType.h"
#include "SampleArrays.h"
#include "SharedAnalyserModule.h"
#include "SplitOptions.h"
#include "StreamAnalyser.h"

#ifndef MUSICANALYSE_VERSION
#error "the build gives the version"
#endif

namespace py = pybind11;

namespace {

// Accepts the same kinds of object as os.fsencode: str, bytes and, through __fspath__, pathlib
// paths. It looks at the type alone, not at whether the file exists.
bool IsPath(py::handle object) {
    return py::isinstance<py::str>(object) || py::isinstance<py::bytes>(object) ||
           py::hasattr(object, "__fspath__");
}

// Analyses one file on the thread that RunInterruptibly starts. Everything Python is done outside
// the lambda: the path is turned into bytes before it, and the exception, the warnings and the
// Result are made after it, when the GIL is held again.
py::object AnalyseFilePath(py::handle source, int packetFrames,
                           std::optional<TavloLoudnessScale> loudness) {
    const std::string path = PathArgument(source);
    std::atomic<bool> cancel{false};
    AnalysisOutcome outcome;
    std::optional<AnalysisFailure> failure;
    // The same flag goes to both sides: RunInterruptibly sets it when a signal handler raises, and
    // AnalyseFile is given it to stop early. The locals captured by reference stay valid because
    // the work is waited for even then.
    RunInterruptibly(cancel, [&] {
        failure = Attempt([&] {
            outcome = AnalyseFile(SharedAnalyserModule(), path, packetFrames, &cancel,
                                  DecodeThreadsPerSong(1), loudness);
        });
    });
    // Not reached after Ctrl-C: RunInterruptibly has then already raised what the handler raised,
    // so the failure that the cancelled work left behind is not reported in its place.
    if (failure) Raise(ExceptionFor(*failure, path));
    // Comes before MakeResult, which is handed the outcome by move; the warnings could not be
    // relied on to be there afterwards.
    IssueWarnings(outcome, path);
    return MakeResult(std::move(outcome));
}

// The array counterpart of AnalyseFilePath: the samples go through a PushAnalysis as one block
// instead of being decoded from a file.
py::object AnalyseSamples(py::handle samples, const py::object& rate, int packetFrames,
                          const py::object& floatInput,
                          std::optional<TavloLoudnessScale> loudness) {
    // Taken while the GIL is held and kept in this frame, so the samples that the worker thread
    // reads through Interleaved() outlive the work.
    const PcmSamples pcm = TakeSamples(samples, floatInput);
    const int hz = TakeRate(rate);
    std::atomic<bool> cancel{false};
    AnalysisOutcome outcome;
    std::optional<AnalysisFailure> failure;
    RunInterruptibly(cancel, [&] {
        failure = Attempt([&] {
            PushAnalysis analysis(SharedAnalyserModule(), StreamFormat{hz, pcm.Channels()},
                                  packetFrames, &cancel, loudness);
            // The whole array is a single Push, which looks at the cancel flag on entry; Finish
            // looks at it again between its waits for the analyser. An array without frames is
            // refused by Finish.
            analysis.Push(pcm.Interleaved());
            outcome = analysis.Finish();
        });
    });
    // The empty path stands for samples that came from no file, here and in the warnings.
    if (failure) Raise(ExceptionFor(*failure, ""));
    IssueWarnings(outcome, "");
    return MakeResult(std::move(outcome));
}

// Reads the options shared by both kinds of source first, then chooses by the type of the source.
// A wrong packet_frames or loudness is therefore reported before a wrong source is.
py::object Analyse(const py::object& source, const py::object& rate,
                   const py::object& packetFramesArgument, const py::object& floatInput,
                   const py::object& loudnessArgument) {
    const int packetFrames = TakePacketFrames(packetFramesArgument);
    const auto loudness = TakeLoudness(loudnessArgument);
    if (IsPath(source)) {
        // None means "not given", so a rate or float_input passed along with a path is refused
        // rather than ignored.
        if (!rate.is_none())
            throw py::type_error("rate is for arrays only: a file's sample rate is the file's");
        if (!floatInput.is_none())
            throw py::type_error(
                "float_input is for arrays only: a float file is converted as the decoder does");
        return AnalyseFilePath(source, packetFrames, loudness);
    }
    if (py::isinstance<py::array>(source))
        return AnalyseSamples(source, rate, packetFrames, floatInput, loudness);
    throw py::type_error("analyse takes a path or a NumPy array of samples, not " +
                         std::string(py::str(py::type::handle_of(source).attr("__name__"))));
}

unsigned TakeJobs(const py::object& jobs) {
    // hardware_concurrency may return 0 when the number of cores is unknown; the maximum then
    // still gives one thread.
    if (jobs.is_none()) return std::max(1u, std::thread::hardware_concurrency());
    // A bool is an int in Python, so True would pass as one job without the first test. The index
    // check lets NumPy integers in and keeps floats out, even 2.0.
    if (py::isinstance<py::bool_>(jobs) || !PyIndex_Check(jobs.ptr()))
        throw py::type_error("jobs must be an integer or None, not " +
                             std::string(py::str(py::type::handle_of(jobs).attr("__name__"))));
    // Read as a wide signed number and checked before it is narrowed: cast straight to unsigned,
    // -1 would become a huge thread count.
    const long long count = py::int_(jobs).cast<long long>();
    if (count < 1 || count > 1024)
        throw py::value_error("jobs must be 1 to 1024 (or None for one per core), not " +
                              std::to_string(count));
    return static_cast<unsigned>(count);
}

// The paths of `sources` as the file system sees them; TypeError for anything but a path.
std::vector<std::string> TakePaths(const py::iterable& sources, const char* function) {
    // The iterable is walked once, so a generator works too, and the callers use this copy from
    // then on. One item that is no path stops the call before a file is analysed.
    std::vector<std::string> paths;
    for (py::handle source : sources) {
        if (!IsPath(source))
            throw py::type_error(
                std::string(function) + " takes paths, not " +
                std::string(py::str(py::type::handle_of(source).attr("__name__"))));
        paths.push_back(PathArgument(source));
    }
    return paths;
}

// Each file analysed on one of `jobs` threads, without the GIL and stopped by Ctrl-C.
std::vector<FileOutcome> AnalysePaths(const std::vector<std::string>& paths, const py::object& jobs,
                                      const py::object& packetFramesArgument,
                                      const py::object& loudnessArgument) {
    // The options are Python objects, so they are read here with the GIL held; the lambda sees
    // only the plain values.
    const int packetFrames = TakePacketFrames(packetFramesArgument);
    const auto loudness = TakeLoudness(loudnessArgument);
    const unsigned threads = TakeJobs(jobs);
    std::atomic<bool> cancel{false};
    std::vector<FileOutcome> outcomes;
    std::optional<AnalysisFailure> failure;
    RunInterruptibly(cancel, [&] {
        // Two levels of failure: what goes wrong with one file is an entry in `outcomes`, while
        // `failure` is set only when the batch as a whole breaks off, and then nothing is
        // returned.
        failure = Attempt([&] {
            outcomes = AnalyseFiles(SharedAnalyserModule(), paths, threads, packetFrames, cancel,
                                    loudness);
        });
    });
    if (failure) Raise(ExceptionFor(*failure, ""));
    return outcomes;
}

py::list AnalyseMany(const py::iterable& sources, const py::object& jobs,
                     const py::object& packetFrames, const py::object& loudness) {
    const std::vector<std::string> paths = TakePaths(sources, "analyse_many");
    std::vector<FileOutcome> outcomes = AnalysePaths(paths, jobs, packetFrames, loudness);
    py::list results;
    // outcomes[i] belongs to paths[i], which is what keeps the list in the order of the arguments
    // and puts the right name on each warning and exception.
    for (size_t i = 0; i < outcomes.size(); ++i) {
        if (auto* outcome = std::get_if<AnalysisOutcome>(&outcomes[i])) {
            IssueWarnings(*outcome, paths[i]);
            results.append(MakeResult(std::move(*outcome)));
        } else {
            // The exception object is appended, not raised, so the results of the other files
            // still reach the caller.
            results.append(ExceptionFor(std::get<AnalysisFailure>(outcomes[i]), paths[i]));
        }
    }
    return results;
}

// For `python3 -m musicanalyse`: each file's JSON line as the program prints it with --json,
// and the lines for standard error (warnings, the error), in the order of `paths`.
py::list JsonLines(const py::iterable& sources, const py::object& jobs,
                   const py::object& packetFrames, const py::object& loudness) {
    const std::vector<std::string> paths = TakePaths(sources, "_json_lines");
    const std::vector<FileOutcome> outcomes = AnalysePaths(paths, jobs, packetFrames, loudness);
    py::list lines;
    for (size_t i = 0; i < outcomes.size(); ++i) {
        // Made as bytes, not str, because a file name need not be valid UTF-8. The escaping covers
        // the path as well as the text, so a line break in a name cannot split the message.
        const auto message = [&](const std::string& text) {
            return py::bytes(EscapeControlCharacters(paths[i] + ": " + text));
        };
        py::list messages;
        std::string line;
        // Null when this file failed. The pointer chooses the branch here and also becomes the
        // `ok` of the tuple below.
        const auto* outcome = std::get_if<AnalysisOutcome>(&outcomes[i]);
        if (outcome) {
            for (const auto& warning : outcome->warnings)
                messages.append(message("warning: " + warning));
            line = InputJsonLine(paths[i], outcome->dataFileText);
        } else {
            const std::string why = std::get<AnalysisFailure>(outcomes[i]).what();
            messages.append(message(why));
            // A failure is told twice: as a message for standard error and as the "error" entry of
            // the JSON line, so each path has a line whatever happened to it.
            line = InputJsonLine(paths[i], "error", why);
        }
        lines.append(py::make_tuple(py::bytes(line), outcome != nullptr, messages));
    }
    return lines;
}

}  // namespace

PYBIND11_MODULE(_musicanalyse, m) {
    // Each docstring starts with its signature as a Python user writes it.
    py::options options;
    // Without this pybind11 would put a signature of its own above the handwritten one.
    options.disable_function_signatures();
    m.doc() =
        "The music analyser for Python: tempo, cut hints, flash hints and a loudness curve "
        "of a song, from an audio file or a NumPy array.\n\n"
        "Every result is the analyser filter's own, byte for byte what the musicanalyse "
        "program writes for the same audio.\n\n"
        "    import musicanalyse\n"
        "    result = musicanalyse.analyse(\"song.mp3\")\n"
        "    result.tempo                    # beats per minute\n"
        "    result.cut_hints.times          # float32 array of seconds\n"
        "    result.save(\"song.mmdf.json\")   # the data file\n\n"
        "Functions: analyse (a file or an array), analyse_many (files on several threads). "
        "Types: Result, Series, Analyser (audio pushed block by block). Errors: Error, "
        "DecodeError, SaveError (warnings: DecodeWarning, ShortSongWarning); a file that cannot be "
        "read raises the "
        "built-in OSError "
        "that fits (FileNotFoundError, PermissionError, IsADirectoryError).\n\n"
        "The analyser's diagnostic switches are files under C:\\TavloDebug\\ on drive C, "
        "the directory $TAVLO_DRIVE_C (see the project's README), as for the program.";
    m.attr("__version__") = MUSICANALYSE_VERSION;

    AddExceptionTypes(m);
    AddResultTypes(m);
    AddStreamAnalyserType(m);

    // The None defaults matter: Analyse tells by them whether rate and float_input were given at
    // all. Only source and rate may be passed by position; what follows kw_only must be named.
    m.def("analyse", &Analyse, py::arg("source"), py::arg("rate") = py::none(), py::kw_only(),
          py::arg("packet_frames") = kDefaultPacketFrames, py::arg("float_input") = py::none(),
          py::arg("loudness") = py::none(),
          "analyse(path, *, packet_frames=4096, loudness=None)\n"
          "analyse(samples, rate, *, packet_frames=4096, float_input=None, loudness=None)\n\n"
          "Analyses one song and returns its Result.\n\n"
          "path (str, bytes or os.PathLike): any file FFmpeg reads, decoded exactly as the "
          "musicanalyse program decodes it (more than two channels mixed to stereo, rates "
          "outside 1001 to 99999 Hz resampled). Raises FileNotFoundError, PermissionError or "
          "IsADirectoryError when the file cannot be read, DecodeError when it holds no "
          "audio, and issues a DecodeWarning for damage that did not stop the decoding.\n\n"
          "samples: a NumPy int16 array of shape (n,) or (n, 1) for mono or (n, 2) for "
          "stereo, copied to a contiguous array when it is not one (the result is the same). "
          "rate: its sample rate, 1001 to 99999 Hz (ValueError otherwise; resample first). "
          "Any other dtype raises TypeError; float samples (full scale -1.0 to 1.0) are "
          "taken only with float_input=\"scale\", converted to 16 bits exactly as the "
          "decoder converts a float file. Nothing is converted silently.\n\n"
          "packet_frames: frames per media sample handed to the filter, 256 to 1048576. The "
          "descriptors do not depend on it; the packet statistics, means over packets, "
          "do.\n\n"
          "loudness: the loudness curve's scale, \"rank\" (each point's rank within the "
          "song, 0 quietest, 1 loudest) or \"decibel\" (the median point 0.5, the loudest 1), "
          "as musicanalyse --loudness; None leaves it to the analyser's switch file "
          "C:\\TavloDebug\\DecibelLoudnessNormalization.txt (decibel while it exists).\n\n"
          "A song shorter than a second is analysed with a ShortSongWarning, as the program "
          "warns; no audio at all raises DecodeError for a file, Error for an array. The GIL is "
          "released while the song "
          "is decoded and analysed; Ctrl-C stops it.");
    // jobs may be passed by position here, unlike packet_frames and loudness. Its None is resolved
    // by TakeJobs on each call, not when the module is loaded.
    m.def("analyse_many", &AnalyseMany, py::arg("paths"), py::arg("jobs") = py::none(),
          py::kw_only(), py::arg("packet_frames") = kDefaultPacketFrames,
          py::arg("loudness") = py::none(),
          "analyse_many(paths, jobs=None, *, packet_frames=4096, loudness=None)\n\n"
          "Analyses many files, jobs at a time (None: one per core), and returns a list in "
          "the order of paths: for each file its Result, or the exception analyse(path) "
          "would have raised (not raised: the other files are still analysed). Decoding and "
          "analysis run without the GIL, so the files are analysed in parallel. packet_frames "
          "and loudness as for analyse().");
    // No kw_only here, so the caller may pass all four arguments by position. Unlike analyse_many
    // it issues no Python warnings; they come back as text in `messages`.
    m.def("_json_lines", &JsonLines, py::arg("paths"), py::arg("jobs") = py::none(),
          py::arg("packet_frames") = kDefaultPacketFrames, py::arg("loudness") = py::none(),
          "_json_lines(paths, jobs=None, packet_frames=4096, loudness=None)\n\n"
          "For python3 -m musicanalyse: a list of (line, ok, messages) in the order of paths, "
          "line the bytes the program prints with --json, messages the lines (bytes) for "
          "standard error.");
}
