/*
 * Binds the marker options to the command line parser and turns what was typed into a
 * MarkerRequest. AddMarkerOptions has to run before parsing and ReadMarkerOptions after it, with
 * the same request and texts. Numbers stay text in between, so that a message can quote them as
 * typed. Reading converts the values first and then checks that the options fit together; the
 * first problem found is returned as a message, and an empty string means there was none.
 */
#include "MarkerOptions.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

constexpr double kLongestGap = 3600.0;      // seconds
constexpr double kLongestOffset = 86400.0;  // seconds, either way
// Also keeps the step well inside int, which the cast in ReadMarkerOptions relies on.
constexpr int kMostBeatStep = 1000;
constexpr double kLowestGate = -200.0;  // dBFS; digital silence reads this

// A decimal number, whole text, finite.
std::optional<double> Number(const std::string& text) {
    // from_chars ignores the locale and takes neither leading blanks nor a plus sign, so " 1" and
    // "+1" are refused.
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // "0.5x" stops before the end, "1e999" sets the error, and "inf" or "nan" parse but are not
    // finite.
    if (text.empty() || error != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// %g keeps six significant digits: 86400 prints in full, but a limit such as 1234567 would show as
// 1.23457e+06.
std::string Bound(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Both limits are allowed values. On failure `value` keeps what it held, so a caller must look at
// the returned reason before relying on it.
std::string ReadNumber(const std::string& text, const std::string& option, double lowest,
                       double highest, double& value) {
    const auto number = Number(text);
    if (!number) return option + ": not a number: " + text;
    if (*number < lowest || *number > highest)
        return option + ": " + text + " is not in " + Bound(lowest) + ".." + Bound(highest);
    value = *number;
    return {};
}

// Walks the text from comma to comma. For "cut,beat" the first name is characters 0 to 2 and `at`
// becomes 4; the second runs to the end, 8, and `at` becomes 9, which ends the loop.
std::string ReadKinds(const std::string& text, MarkerChoice& choice) {
    // The list replaces the default kinds and does not add to them.
    choice.cuts = choice.flashes = choice.beats = false;
    size_t at = 0;
    // The `<=` gives a last turn with an empty name after a trailing comma, and one turn for an
    // empty text, so MarkerKindFromName gets to judge those as well.
    while (at <= text.size()) {
        const size_t comma = std::min(text.find(',', at), text.size());
        const std::string name = text.substr(at, comma - at);
        MarkerKind kind;
        // The conditional picks which of the three flags to set; a kind that is neither cut nor
        // flash sets beats. Naming a kind twice changes nothing.
        if (!MarkerKindFromName(name, kind))
            return "--marker-kinds: not a kind of marker: " + name + " (give cut, flash, beat)";
        (kind == MarkerKind::cut     ? choice.cuts
         : kind == MarkerKind::flash ? choice.flashes
                                     : choice.beats) = true;
        at = comma + 1;
    }
    return {};
}

}  // namespace

// The parser keeps references to the fields of `request` and `texts`, so both must outlive the
// parsing. Defaults in square brackets are only help text; the values in force come from
// MarkerChoice, and the two have to be kept in step.
void AddMarkerOptions(CLI::App& app, MarkerRequest& request, MarkerOptionTexts& texts) {
    const char* group = "Markers for video editors";
    // One value per use, with no extra ones, keeps "--markers a.otio song.mp3" from swallowing the
    // input as a second path; TakeAll then collects the values of repeated uses.
    app.add_option("--markers", request.targets,
                   "Also write editors' markers to PATH, in the format of its extension "
                   "(.otio .edl .mlt .kdenlive .ffmeta .vtt .csv); with several inputs, or "
                   "for a directory, FILE.EXT there for each --marker-format (repeatable)")
        ->type_name("PATH")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->group(group);
    // The delimiter splits "otio,csv" into two entries, so the reader sees single names however
    // they were given.
    app.add_option("--marker-format", texts.formats,
                   std::string("The format(s) of --markers paths whose extension names none: ") +
                       MarkerFormatNames() + " (repeatable, or comma-separated)")
        ->type_name("FMT")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->delimiter(',')
        ->group(group);
    app.add_option("--marker-kinds", texts.kinds,
                   "Which hints become markers: cut, flash, beat (the beat grid fitted to the "
                   "cut hints), comma-separated [cut,beat]")
        ->type_name("KINDS")
        ->group(group);
    app.add_option("--min-strength", texts.minStrength,
                   "Drop markers weaker than this, 0 to 1 (a beat's strength is its grid "
                   "confidence) [0]")
        ->type_name("X")
        ->group(group);
    app.add_option("--min-gap", texts.minGap,
                   "Of two markers of a kind closer than this, the stronger stays [0]")
        ->type_name("SECONDS")
        ->group(group);
    app.add_option("--every-nth-beat", texts.everyNthBeat,
                   "Keep beats 1, N+1, 2N+1, ... of the grid [1]")
        ->type_name("N")
        ->group(group);
    app.add_option("--marker-offset", texts.offset,
                   "Move every marker by this (negative: earlier; moved before 0: dropped); "
                   "give a negative one as --marker-offset=-0.04 [0]")
        ->type_name("SECONDS")
        ->group(group);
    app.add_option("--silence-gate", texts.silenceGate,
                   "Drop markers where the song's RMS level within 100 ms is below this, "
                   "in dBFS, or \"off\" [-60]")
        ->type_name("DBFS")
        ->group(group);
    app.add_option("--fps", texts.fps,
                   std::string("The video frame rate markers snap to (one per frame, the "
                               "stronger stays): ") +
                       AcceptedFrameRates() + ", or a fraction such as 30000/1001 [25]")
        ->type_name("RATE")
        ->group(group);
    // This flag and --song need no conversion, so they go straight into the request.
    app.add_flag("--from-data", request.fromData,
                 "The inputs are data files made earlier: write their --markers without "
                 "analysing again (the song from the data file's record, or --song)")
        ->group(group);
    app.add_option("--song", request.song,
                   "With --from-data and one data file: the song it was made from (for the "
                   "projects' audio track and the silence gate)")
        ->type_name("PATH")
        ->group(group);
}

// app.count tells whether an option was given, which the texts alone cannot: an empty text may be
// one not given or one given empty. Formats are appended to the request, so it should start out
// without any.
std::string ReadMarkerOptions(const CLI::App& app, const MarkerOptionTexts& texts,
                              size_t inputCount, MarkerRequest& request) {
    MarkerChoice& choice = request.choice;
    for (const std::string& name : texts.formats) {
        const auto format = MarkerFormatFromName(name);
        if (!format)
            return "--marker-format: not a marker format: " + name + " (give one of " +
                   MarkerFormatNames() + ")";
        request.formats.push_back(*format);
    }
    std::string why;
    // From here on `why` holds the first failure, and each later step runs only while it is empty.
    if (app.count("--marker-kinds") > 0) why = ReadKinds(texts.kinds, choice);
    request.kindsChosen = app.count("--marker-kinds") > 0;
    double value = 0;
    if (why.empty() && app.count("--min-strength") > 0) {
        // When ReadNumber fails, the line after it stores whatever `value` held before. That does
        // no harm as long as the caller drops the request on an error.
        why = ReadNumber(texts.minStrength, "--min-strength", 0, 1, value);
        choice.minStrength = static_cast<float>(value);
    }
    if (why.empty() && app.count("--min-gap") > 0) {
        why = ReadNumber(texts.minGap, "--min-gap", 0, kLongestGap, value);
        choice.minGapSeconds = value;
    }
    if (why.empty() && app.count("--every-nth-beat") > 0) {
        why = ReadNumber(texts.everyNthBeat, "--every-nth-beat", 1, kMostBeatStep, value);
        // "2.5" lies within the range but differs from its floor, 2, and is refused; "3.0" is
        // accepted as 3.
        if (why.empty() && value != std::floor(value))
            why = "--every-nth-beat: not a whole number: " + texts.everyNthBeat;
        choice.everyNthBeat = static_cast<int>(value);
    }
    if (why.empty() && app.count("--marker-offset") > 0) {
        // The limits are symmetric, so markers can be moved by up to a day either way.
        why = ReadNumber(texts.offset, "--marker-offset", -kLongestOffset, kLongestOffset, value);
        choice.offsetSeconds = value;
    }
    if (why.empty() && app.count("--silence-gate") > 0) {
        // "off" empties the optional, which is different from the lowest gate, -200: that one is
        // still a gate with a level to compare.
        if (texts.silenceGate == "off") {
            choice.silenceGateDbfs.reset();
        } else {
            why = ReadNumber(texts.silenceGate, "--silence-gate", kLowestGate, 0, value);
            choice.silenceGateDbfs = value;
        }
    }
    // ParseFrameRate writes the rate into the choice itself and gives its reason in `why`; the
    // prefix then names the option.
    if (why.empty() && app.count("--fps") > 0 && !ParseFrameRate(texts.fps, choice.fps, why))
        why = "--fps: " + why;
    if (!why.empty()) return why;

    // Asks whether an option was given, not whether it changed anything, so "--min-gap 0" counts
    // too.
    const bool choosing = !texts.formats.empty() || app.count("--marker-kinds") ||
                          app.count("--min-strength") || app.count("--min-gap") ||
                          app.count("--every-nth-beat") || app.count("--marker-offset") ||
                          app.count("--silence-gate") || app.count("--fps");
    // Without --markers the other marker options have nothing to write, except that a page uses
    // the choice as well. That is why --view lets them pass, though not --from-data or --song.
    if (!request.Wanted()) {
        if (request.fromData) return "--from-data writes markers; give --markers PATH";
        if (request.song) return "--song names the song of --from-data's data file";
        // (They also choose the page's markers.)
        if (choosing && app.count("--view") == 0)
            return "the marker options choose what --markers writes; give --markers PATH";
        return {};
    }
    if (request.fromData) {
        for (const bool other :
             {app.count("--output") > 0, app.count("--labels") > 0, app.count("--plot") > 0,
              app.count("--json") > 0, app.count("--demo") > 0, app.count("--manifest") > 0,
              app.count("--skip-up-to-date") > 0}) {
            if (other)
                return "--from-data writes only markers from data files; -o, --labels, --plot, "
                       "--json, --demo, --manifest and --skip-up-to-date belong to analysing";
        }
    }
    if (request.song && !request.fromData)
        return "--song names the song of a data file; give --from-data with it";
    // With several data files the one song would be measured for all of them, though it belongs to
    // one.
    if (request.song && inputCount != 1)
        return "--song names the song of one data file; give a single input";
    if (request.song && request.song->empty()) return "--song needs a path, not an empty one";
    // Checked here because planning would take "-" for a file of that name.
    for (const std::string& target : request.targets) {
        if (target.empty()) return "--markers needs a path, not an empty one";
        if (target == "-") return "--markers writes files; it takes no \"-\"";
    }
    return {};
}
