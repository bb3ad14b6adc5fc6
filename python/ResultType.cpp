/*
 * Gives Python its view of a finished analysis. MakeResult moves an outcome into a Result, which
 * holds it as shared constant data; properties read from it directly, and the three descriptor
 * series become NumPy arrays on first access. The methods that write the data file or the page
 * convert their Python arguments first, release the GIL for the slow work, and raise any failure
 * once the GIL is held again. AddResultTypes must have registered the classes before MakeResult is
 * called, or the cast to Python fails.
 */
#include "ResultType.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cstring>
#include <memory>
#include <optional>

#include "FileAnalysis.h"
#include "MarkerMethods.h"
#include "PathArgument.h"
#include "PythonErrors.h"
#include "SaveResult.h"
#include "datastore/AtomicFileWrite.h"
#include "view/ViewPage.h"

namespace {

// Copies the values into an array that owns its memory, so a script may keep the array after the
// result is gone.
py::array_t<float> ReadOnlyArray(const std::vector<float>& values) {
    py::array_t<float> array(static_cast<py::ssize_t>(values.size()));
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!values.empty())
        std::memcpy(array.mutable_data(), values.data(), values.size() * sizeof(float));
    // Done after the copy, because mutable_data throws on an array that is not writeable. The flag
    // matters because one Series serves each later read of the property: a change in place would
    // show up in all of them.
    array.attr("flags").attr("writeable") = false;
    return array;
}

// Holds copies of both vectors of one TimedSeries. The length and the repr count `times` alone, so
// they rely on the source keeping the two vectors equally long.
struct Series {
    explicit Series(const TimedSeries& series)
        : times(ReadOnlyArray(series.time)), values(ReadOnlyArray(series.value)) {}
    py::array_t<float> times;
    py::array_t<float> values;
};

// The arrays are made when a descriptor is first read, not with the result: NumPy is imported
// on the first array made in the process (a tenth of a second or more), and a caller that only
// wants the tempo, the text or the saved file never pays for it.
struct Result {
    // Copies of a Result share this one outcome instead of duplicating its vectors and text. As it
    // is const, code running without the GIL can read it while other Python threads use the same
    // result.
    explicit Result(AnalysisOutcome&& moved)
        : outcome(std::make_shared<const AnalysisOutcome>(std::move(moved))) {}
    std::shared_ptr<const AnalysisOutcome> outcome;

    const MusicAnalysisData& Data() const { return outcome->data; }
    // The reference points into this Result's own cache, which is why the binding uses
    // reference_internal: a script that keeps only the Series still keeps the Result alive.
    const Series& CutHints() const { return Made(cutHints, Data().cutHints); }
    const Series& FlashHints() const { return Made(flashHints, Data().flashHints); }
    const Series& Loudness() const { return Made(loudness, Data().loudness); }

  private:
    // Fills the cache on the first call and returns the same object afterwards, so references
    // already handed to Python stay valid; replacing or resetting the optional would break them.
    // If making the arrays throws, the optional stays empty and the next read tries again.
    static const Series& Made(std::optional<Series>& series, const TimedSeries& from) {
        if (!series) series.emplace(from);
        return *series;
    }
    // Read under the GIL only, so made once each.
    mutable std::optional<Series> cutHints;
    mutable std::optional<Series> flashHints;
    mutable std::optional<Series> loudness;
};

std::string SeriesRepr(const Series& series) {
    // Zero counts as plural: "0 points", "1 point", "2 points".
    const auto n = series.times.size();
    return "<musicanalyse.Series of " + std::to_string(n) + (n == 1 ? " point>" : " points>");
}

std::string ResultRepr(const Result& result) {
    // Counts come from the raw vectors and not from the Series accessors, so printing a result
    // does not create the arrays or import NumPy. The tempo goes through Python's float repr and
    // so shows the same digits as the `tempo` property.
    const auto& d = result.Data();
    return "<musicanalyse.Result tempo=" + std::string(py::repr(py::float_(d.tempo))) + ", " +
           std::to_string(d.cutHints.time.size()) + " cut hints, " +
           std::to_string(d.flashHints.time.size()) + " flash hints, " +
           std::to_string(d.loudness.time.size()) + " loudness points>";
}

// The page of the song, as the program writes it (a song from an array has no file to link).
void SaveView(const Result& r, const py::object& path, const std::string& audio) {
    // Converted here because it handles a Python object and the GIL is released further down.
    const std::string page = PathArgument(path);
    // Settled before any work starts, so a wrong word raises ValueError and leaves an existing
    // page untouched. The match is exact: "Link" is refused.
    const ViewAudioMode mode =
        audio == "link"    ? ViewAudioMode::kLink
        : audio == "embed" ? ViewAudioMode::kEmbed
        : audio == "none"  ? ViewAudioMode::kNone
                           : throw py::value_error("audio must be 'link', 'embed' or 'none'");
    const AnalysisOutcome& outcome = *r.outcome;
    // The work reports failure as a value instead of raising, since Python exceptions cannot be
    // built without the GIL. Leaving the lambda destroys `unlocked`, which takes the GIL back
    // before the result is looked at.
    const std::optional<AnalysisFailure> failure = [&]() -> std::optional<AnalysisFailure> {
        // Reading, compressing and writing can take long; other Python threads run meanwhile.
        // Nothing inside this lambda may touch a Python object.
        py::gil_scoped_release unlocked;
        ViewSong song;
        // A song analysed from samples has no source file, so the page shows this fixed name.
        song.fileName = outcome.sourceFile.value_or("NumPy array");
        song.durationSeconds = outcome.songSeconds;
        song.data = outcome.data;
        song.peaks = outcome.viewPeaks;
        song.markers = outcome.viewMarkers;
        try {
            // A song browsers cannot play as it is (a WAV file) is read once more and
            // compressed: the result keeps no samples.
            std::optional<CompressedSong> compressed;
            // Compression happens only when the mode and the source call for it; otherwise
            // `compressed` stays empty and ChooseViewAudio gets a null pointer.
            if (EmbedNeedsCompressing(mode, outcome.sourceFile)) {
                // Must precede the dereference below. The ViewError is caught a few lines on, so
                // the script sees a SaveError whose message carries this text after "cannot make
                // the page: ".
                if (!outcome.sourceFile)
                    throw ViewError("a result of samples has no song to embed; use audio='none'");
                compressed = CompressFile(*outcome.sourceFile);
            }
            song.audio = ChooseViewAudio(mode, page, outcome.sourceFile,
                                         compressed ? &*compressed : nullptr);
        } catch (const AnalysisFailure& failure) {
            // Whatever kind the failure had, it becomes a Save failure here: a song that can no
            // longer be decoded raises SaveError from save_view, not DecodeError, and a missing
            // one raises SaveError, not FileNotFoundError.
            return AnalysisFailure(FailureKind::Save,
                                   std::string("cannot make the page: ") + failure.what());
        } catch (const ViewError& error) {
            return AnalysisFailure(FailureKind::Save,
                                   std::string("cannot make the page: ") + error.what());
        }
        // The page is built completely in memory before the write begins, so a failure while
        // building it cannot disturb a page that is already there.
        const FileStatus written = WriteFileAtomically(page, BuildViewPage(song));
        if (written.ok()) return std::nullopt;
        return AnalysisFailure(FailureKind::Save, "cannot write the page: " + written.reason);
    }();
    // The GIL is held again at this point. With the page as subject, the message reads "song.html:
    // cannot write the page: " and then the reason.
    if (failure) Raise(ExceptionFor(*failure, page));
}
// The methods' documentation: what they do, then the choosing options they share.
const std::string kMarkersDoc =
    std::string(
        "markers(*, kinds=('cut', 'beat'), min_strength=0.0, min_gap=0.0, "
        "every_nth_beat=1, offset=0.0, silence_gate=-60.0, fps=25)\n\n"
        "The markers editors import, chosen as musicanalyse --markers chooses them: a list of "
        "(time, kind, strength) in time order, time in seconds, kind \"cut\", \"flash\" or "
        "\"beat\". ") +
    kMarkerOptionsDoc;
// The signature is typed by hand and repeats the defaults in the py::arg list of save_markers, so
// a changed default has to be changed in both. The silence gate is the easiest to miss: it is a
// number here but the constant kDefaultSilenceGateDbfs in the binding.
const std::string kSaveMarkersDoc =
    std::string(
        "save_markers(path, *, format=None, song=None, kinds=('cut', 'beat'), min_strength=0.0, "
        "min_gap=0.0, every_nth_beat=1, offset=0.0, silence_gate=-60.0, fps=25)\n\n"
        "Writes the markers to path, whole or not at all, in format (\"otio\", \"edl\", "
        "\"mlt\", \"kdenlive\", \"ffmeta\", \"vtt\", \"csv\"; None: the path's extension), as "
        "musicanalyse --markers writes them. The projects and lists (otio, edl, mlt, kdenlive) "
        "reference song (None: the file analysed; ValueError when there is none). Raises "
        "SaveError when the file cannot be written. ") +
    kMarkerOptionsDoc;

}  // namespace

// Neither class gets an init, so scripts cannot construct them; a Result comes from MakeResult and
// a Series from a Result's properties. Series is registered first, so the signatures pybind11
// generates for Result can show its Python name.
void AddResultTypes(py::module_& module) {
    py::class_<Series>(module, "Series",
                       "A descriptor over time: pairs of a time (seconds from the start of the "
                       "song) and a value (0 to 1), as two read-only float32 arrays of equal "
                       "length.")
        .def_readonly("times", &Series::times,
                      "Times in seconds from the start of the song (float32, read-only).")
        .def_readonly("values", &Series::values,
                      "The values at those times, 0 to 1 (float32, read-only).")
        .def(
            "__len__", [](const Series& s) { return s.times.size(); }, "The number of points.")
        .def("__repr__", &SeriesRepr);

    py::class_<Result>(module, "Result",
                       "One song's analysis, exactly as the analyser filter saved it: what the "
                       "musicanalyse program writes to its data file. Results compare equal "
                       "when every descriptor is equal to the bit.")
        .def_property_readonly(
            "tempo", [](const Result& r) { return static_cast<double>(r.Data().tempo); },
            "The tempo in beats per minute (0.0 for silence).")
        .def_property_readonly(
            "cut_hints", &Result::CutHints, py::return_value_policy::reference_internal,
            "Cut hints: times and strengths (0 to 1) of the prominent peaks of the "
            "wide-band envelope, closed by a hint at the song's end.")
        .def_property_readonly(
            "flash_hints", &Result::FlashHints, py::return_value_policy::reference_internal,
            "Flash hints: times and strengths of the prominent peaks of the envelope "
            "above 8000 Hz (none for rates of 16000 Hz or less).")
        .def_property_readonly("loudness", &Result::Loudness,
                               py::return_value_policy::reference_internal,
                               "The loudness curve: one value (0 to 1) every half second.")
        .def_property_readonly(
            "sample_min", [](const Result& r) { return int(r.Data().sampleMin); },
            "The smallest 16-bit sample of the mono signal the filter analysed.")
        .def_property_readonly(
            "sample_max", [](const Result& r) { return int(r.Data().sampleMax); },
            "The largest 16-bit sample of the mono signal the filter analysed.")
        .def_property_readonly(
            "mean_packet_mean", [](const Result& r) { return r.Data().meanPacketMean; },
            "The mean over the packets of each packet's mean mono sample, in 16-bit units.")
        .def_property_readonly(
            "mean_packet_var", [](const Result& r) { return r.Data().meanPacketVar; },
            "The mean over the packets of each packet's sample variance, in 16-bit units squared.")
        .def_property_readonly(
            "warnings", [](const Result& r) { return r.outcome->warnings; },
            "The warnings, as the program prints them after the input's name: what the decoder "
            "met on the way without stopping (issued as DecodeWarning) and, last, that the "
            "song is shorter than a second (ShortSongWarning). A list of str.")
        .def(
            "to_json", [](const Result& r) { return r.outcome->dataFileText; },
            "to_json()\n\nThe analysis data file's text, byte for byte what the data store writes "
            "(and "
            "what musicanalyse writes for the same audio).")
        .def(
            "to_dict",
            [](const Result& r) {
                // Parses the text anew on each call, so every caller gets a dict of its own and
                // may change it without affecting the result.
                return py::module_::import("json").attr("loads")(r.outcome->dataFileText);
            },
            "to_dict()\n\nThe data file's content as plain Python values (dict, list, str, int, "
            "float): "
            "json.loads(to_json()), with the data file's member names. Each float rounds to "
            "the float32 the arrays hold.")
        .def(
            "save",
            [](const Result& r, const py::object& path, const py::object& labels) {
                // Both paths are converted before anything is written, so an unusable labels
                // argument raises while the data file is still untouched.
                const std::string dataFile = PathArgument(path);
                const std::optional<std::string> labelsFile =
                    labels.is_none() ? std::nullopt : std::optional(PathArgument(labels));
                // Declared outside the inner block so that it outlives it; the block's closing
                // brace takes the GIL back, and only then may the exception be built.
                std::optional<AnalysisFailure> failure;
                {
                    // `r` stays alive without the GIL because the running call holds a reference
                    // to its Python object.
                    py::gil_scoped_release unlocked;
                    failure = SaveResult(r.Data(), dataFile, labelsFile);
                }
                if (failure) {
                    // The subject is left empty because either of the two files may be the one
                    // that failed. The paths are passed only so that a very long one appearing in
                    // the reason is shortened.
                    std::vector<std::string> named = {dataFile};
                    if (labelsFile) named.push_back(*labelsFile);
                    Raise(ExceptionFor(*failure, "", named));
                }
            },
            py::arg("path"), py::arg("labels") = py::none(),
            "save(path, labels=None)\n\n"
            "Writes the analysis data file to path through the data store, as the analyser "
            "does (the same text as to_json()), and, when labels is a path, the label track "
            "there (tab-separated, for audio editors). Each file appears whole or not at all; "
            "on failure a file that was there before is kept and none is left behind. Raises "
            "SaveError.")
        .def("save_view", &SaveView, py::arg("path"), py::kw_only(), py::arg("audio") = "link",
             "save_view(path, *, audio='link')\n\n"
             "Writes the song's page to path (.html): one self-contained HTML file that plays "
             "the song with its hints, beats and loudness in a browser, offline, as musicanalyse "
             "--view writes it. audio: 'link' (a link to the song relative to the page, for a "
             "song analysed from a file), 'embed' (the song inside the page: its own file when "
             "browsers play its format, else the file read once more and compressed to Opus in "
             "WebM; the page states the size) or 'none'. The page appears whole or not at all. "
             "Raises SaveError, and ValueError "
             "for another audio.")
        .def(
            "markers",
            [](const Result& r, const py::object& kinds, double minStrength, double minGap,
               int everyNthBeat, double offset, const py::object& silenceGate,
               const py::object& fps) {
                // Kinds, silence gate and fps arrive as plain Python objects and are interpreted
                // by ReadMarkerChoice; pybind11 has already converted the numbers and raises
                // TypeError itself when it cannot.
                return MarkerList(*r.outcome,
                                  ReadMarkerChoice(kinds, minStrength, minGap, everyNthBeat, offset,
                                                   silenceGate, fps));
            },
            py::kw_only(), py::arg("kinds") = py::make_tuple("cut", "beat"),
            py::arg("min_strength") = 0.0, py::arg("min_gap") = 0.0, py::arg("every_nth_beat") = 1,
            py::arg("offset") = 0.0, py::arg("silence_gate") = kDefaultSilenceGateDbfs,
            py::arg("fps") = 25, kMarkersDoc.c_str())
        .def(
            "save_markers",
            [](const Result& r, const py::object& path, const py::object& format,
               const py::object& song, const py::object& kinds, double minStrength, double minGap,
               int everyNthBeat, double offset, const py::object& silenceGate,
               const py::object& fps) {
                // The options are read before either path is converted, so a bad option is
                // reported first and no file is touched.
                const MarkerChoice choice = ReadMarkerChoice(
                    kinds, minStrength, minGap, everyNthBeat, offset, silenceGate, fps);
                // Format goes on as the Python object it came as, None included; a None song
                // becomes nullopt, leaving the choice of the referenced song to SaveMarkers.
                SaveMarkers(*r.outcome, choice, PathArgument(path), format,
                            song.is_none() ? std::nullopt : std::optional(PathArgument(song)));
            },
            py::arg("path"), py::kw_only(), py::arg("format") = py::none(),
            py::arg("song") = py::none(), py::arg("kinds") = py::make_tuple("cut", "beat"),
            py::arg("min_strength") = 0.0, py::arg("min_gap") = 0.0, py::arg("every_nth_beat") = 1,
            py::arg("offset") = 0.0, py::arg("silence_gate") = kDefaultSilenceGateDbfs,
            py::arg("fps") = 25, kSaveMarkersDoc.c_str())
        .def("__eq__",
             [](const Result& a, const Result& b) {
                 // Comparing the saved text needs no arrays. Warnings, source file and page data
                 // do not count: a song analysed from a file equals the same song analysed from
                 // samples if the two texts agree.
                 return a.outcome->dataFileText == b.outcome->dataFileText;
             })
        .def("__eq__",
             [](const Result&, const py::object&) {
                 // Reached when the other operand is not a Result, as pybind11 tries overloads in
                 // the order they were added. NotImplemented lets Python ask the other operand and
                 // then fall back to identity, so `result == 5` is False instead of a TypeError.
                 return py::reinterpret_borrow<py::object>(Py_NotImplemented);
             })
        .def("__repr__", &ResultRepr)
        .attr("__hash__") = py::none();
}

// The outcome is moved twice, into the Result and with it into the Python object, so its vectors
// and text are not copied.
py::object MakeResult(AnalysisOutcome&& outcome) { return py::cast(Result(std::move(outcome))); }
