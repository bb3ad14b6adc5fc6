/*
 * Turns Python's marker options into a checked MarkerChoice, then uses it to list markers as
 * tuples or to write them to a file. ReadMarkerChoice comes first and needs the GIL, since it
 * reads Python objects; the choice it returns is then used without it. MarkerList and SaveMarkers
 * both go through Choose, so a list and a file made from the same result and choice hold the same
 * markers. Both release the GIL for the choosing and hold it again before they build or raise
 * anything in Python.
 */
#include "MarkerMethods.h"

#include <cmath>
#include <filesystem>
#include <string>

#include "PythonErrors.h"
#include "datastore/AtomicFileWrite.h"
#include "markers/MarkerFormat.h"

namespace {

namespace fs = std::filesystem;

constexpr double kFloatRateTolerance = 0.001;  // frames per second: 29.97 names 30000/1001

// Hands the rate to ParseFrameRate as text, so that Fraction(30000, 1001) arrives as "30000/1001"
// and the int 25 as "25/1", with no rounding on the way.
FrameRate ReadFps(const py::object& fps) {
    FrameRate rate;
    std::string why;
    std::string text;
    if (py::isinstance<py::str>(fps)) {
        text = fps.cast<std::string>();
    } else if (py::hasattr(fps, "numerator") && py::hasattr(fps, "denominator") &&
               !py::isinstance<py::float_>(fps)) {
        // int, fractions.Fraction
        text = std::string(py::str(fps.attr("numerator"))) + "/" +
               std::string(py::str(fps.attr("denominator")));
    } else if (py::isinstance<py::float_>(fps)) {
        const double value = fps.cast<double>();
        // A float cannot hold 30000/1001 exactly, so a value near a listed rate takes that rate.
        // The closest two, 23.976 and 24, lie about 0.024 apart, so at most one is within the
        // tolerance; 29.97 is about 0.00003 from 30000/1001.
        for (const char* name : {"23.976", "24", "25", "29.97", "30", "50", "59.94", "60"}) {
            ParseFrameRate(name, rate, why);
            if (std::abs(rate.Fps() - value) < kFloatRateTolerance) return rate;
        }
        // A float near none of the listed rates goes to the parser as Python prints it, 12.5 as
        // "12.5".
        text = std::string(py::repr(fps));
    } else {
        throw py::type_error("fps must be a str, an int, a float or a Fraction");
    }
    if (!ParseFrameRate(text, rate, why)) throw py::value_error("fps: " + why);
    return rate;
}

}  // namespace

const char* const kMarkerOptionsDoc =
    "kinds: which hints become markers, any of \"cut\", \"flash\", \"beat\" (the beat grid "
    "fitted to the cut hints); min_strength: drop weaker markers (0 to 1; a beat's strength "
    "is its confidence); min_gap: of two markers of a kind closer than this many seconds, "
    "the stronger stays; every_nth_beat: keep beats 0, N, 2N, ...; offset: seconds added to "
    "every time (markers moved before 0 are dropped); silence_gate: drop markers where the "
    "song's RMS level within 100 ms is below this many dBFS (None: no gate; a result "
    "analysed from samples or a file has the level); fps: the video frame rate markers snap "
    "to, one marker per frame, the stronger (23.976, 24, 25, 29.97, 30, 50, 59.94, 60, as a "
    "number, a str such as \"30000/1001\" or a Fraction).";

MarkerChoice ReadMarkerChoice(const py::object& kinds, double minStrength, double minGap,
                              int everyNthBeat, double offset, const py::object& silenceGate,
                              const py::object& fps) {
    MarkerChoice choice;
    // The kinds start switched off, so only the named ones are chosen; naming one twice changes
    // nothing, and an empty sequence leaves them off.
    choice.cuts = choice.flashes = choice.beats = false;
    // A str can be iterated too: "cut" would be read as the kinds "c", "u" and "t".
    if (py::isinstance<py::str>(kinds)) throw py::type_error("kinds must be a sequence of str");
    for (const py::handle item : kinds) {
        MarkerKind kind;
        if (!py::isinstance<py::str>(item) || !MarkerKindFromName(item.cast<std::string>(), kind))
            throw py::value_error("kinds: not a kind of marker: " + std::string(py::repr(item)) +
                                  " (give \"cut\", \"flash\", \"beat\")");
        (kind == MarkerKind::cut     ? choice.cuts
         : kind == MarkerKind::flash ? choice.flashes
                                     : choice.beats) = true;
    }
    // Written as a negated range so that NaN, which fails these comparisons, is refused as well.
    if (!(minStrength >= 0 && minStrength <= 1))
        throw py::value_error("min_strength must be from 0 to 1");
    if (!(minGap >= 0 && std::isfinite(minGap))) throw py::value_error("min_gap must be 0 or more");
    if (everyNthBeat < 1) throw py::value_error("every_nth_beat must be 1 or more");
    if (!std::isfinite(offset)) throw py::value_error("offset must be finite");
    choice.minStrength = static_cast<float>(minStrength);
    choice.minGapSeconds = minGap;
    choice.everyNthBeat = everyNthBeat;
    choice.offsetSeconds = offset;
    if (silenceGate.is_none()) {
        choice.silenceGateDbfs.reset();
    } else {
        const double gate = silenceGate.cast<double>();
        if (!(gate <= 0 && gate >= SongLevel::kSilenceDbfs))
            throw py::value_error("silence_gate must be from -200 to 0 dBFS, or None");
        choice.silenceGateDbfs = gate;
    }
    choice.fps = ReadFps(fps);
    return choice;
}

namespace {

std::vector<Marker> Choose(const AnalysisOutcome& outcome, const MarkerChoice& choice) {
    // A result without a length takes the time of its last cut hint as the song's; with no cut
    // hints either, the value is passed on as it is.
    double seconds = outcome.songSeconds;
    if (seconds <= 0 && !outcome.data.cutHints.time.empty())
        seconds = outcome.data.cutHints.time.back();
    return ChooseSongMarkers(outcome.data, seconds, choice, outcome.level.get());
}

}  // namespace

py::list MarkerList(const AnalysisOutcome& outcome, const MarkerChoice& choice) {
    std::vector<Marker> markers;
    {
        // Only C++ data is touched inside these braces; the list below needs the GIL back.
        py::gil_scoped_release unlocked;
        markers = Choose(outcome, choice);
    }
    py::list list;
    for (const Marker& marker : markers)
        list.append(py::make_tuple(marker.time, MarkerKindName(marker.kind),
                                   static_cast<double>(marker.strength)));
    return list;
}

void SaveMarkers(const AnalysisOutcome& outcome, const MarkerChoice& choice,
                 const std::string& path, const py::object& format,
                 const std::optional<std::string>& song) {
    std::optional<MarkerFormat> chosen;
    if (format.is_none()) {
        chosen = MarkerFormatFromPath(path);
        if (!chosen)
            throw py::value_error(std::string("the path's extension names no marker format (") +
                                  MarkerFormatNames() + "); give format=");
    } else {
        chosen = MarkerFormatFromName(format.cast<std::string>());
        if (!chosen)
            throw py::value_error("not a marker format: " + format.cast<std::string>() + " (" +
                                  MarkerFormatNames() + ")");
    }
    // A song given by the caller wins over the analysed file. An empty path counts as none, which
    // is an error only for formats that reference the song.
    const std::string songPath = song ? *song : outcome.sourceFile.value_or("");
    if (songPath.empty() && MarkerFormatNeedsSong(*chosen))
        throw py::value_error(std::string("a .") + MarkerFormatName(*chosen) +
                              " file references the song's file: give song=");
    std::optional<AnalysisFailure> failure;
    {
        // A failure leaves this block as a value, because the Python exception for it can be made
        // only once the GIL is held again.
        py::gil_scoped_release unlocked;
        failure = Attempt([&] {
            MarkerDocument document;
            document.markers = Choose(outcome, choice);
            document.fps = choice.fps;
            document.songSeconds = outcome.songSeconds;
            if (!songPath.empty()) {
                const fs::path absolute = fs::absolute(songPath).lexically_normal();
                const fs::path folder = fs::absolute(path).parent_path().lexically_normal();
                // For the song /music/a.wav and a marker file in /cuts this gives ../music/a.wav.
                // It is empty when no relative path exists, such as between two drives, and the
                // absolute path is then used instead.
                const fs::path relative = absolute.lexically_relative(folder);
                document.songPath = absolute.string();
                document.songRelativePath =
                    relative.empty() ? absolute.string() : relative.string();
            }
            AtomicFileWrite out(path);
            // Each step runs only while the status is ok. Commit comes last, so it is not reached
            // after a failed Begin or Write.
            FileStatus status = out.Begin();
            if (status.ok()) status = out.Write(FormatMarkers(*chosen, document));
            if (status.ok()) status = out.Commit();
            if (!status.ok())
                throw AnalysisFailure(
                    FailureKind::Save,
                    "cannot write " + path + ": " +
                        (status.systemError != 0 ? std::strerror(status.systemError)
                                                 : status.reason));
        });
    }
    if (failure) Raise(ExceptionFor(*failure, "", {path}));
}
