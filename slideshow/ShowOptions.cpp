/*
 * Turns the command line into checked ShowOptions, or into a message and an exit status. CLI11
 * handles the syntax and the simple ranges; what it cannot judge alone (shot lengths, frame size,
 * frame rate, clashing paths) is read as text and checked afterwards, stopping at the first
 * problem. A result without options means there is nothing to run: -1 asks for the version, 0
 * carries the help text and 2 a usage error.
 */
#include "ShowOptions.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The number must use up the whole text, so "1.5x" is refused, as are zero, negative values, "inf"
// and "nan", which strtod itself would accept.
std::optional<double> PositiveNumber(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(value) || value <= 0)
        return std::nullopt;
    return value;
}

bool EndsWith(const std::string& text, const std::string& suffix) {
    // Strictly longer: a bare "b" or "s" has no number in front and does not count as ending with
    // its unit.
    return text.size() > suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

std::optional<ShotLength> ParseShotLength(const std::string& text) {
    // Beat units are tried before seconds because "beats" also ends in "s": "2beats" would
    // otherwise lose its "s" and fail as the number "2beat". "2b" gives 2 beats, while "1.5s" and
    // "1.5" both give 1.5 seconds.
    for (const char* unit : {"beats", "beat", "b"})
        if (EndsWith(text, unit)) {
            const auto value = PositiveNumber(text.substr(0, text.size() - std::strlen(unit)));
            if (!value) return std::nullopt;
            return ShotLength{*value, true};
        }
    const std::string number = EndsWith(text, "s") ? text.substr(0, text.size() - 1) : text;
    const auto value = PositiveNumber(number);
    if (!value) return std::nullopt;
    return ShotLength{*value, false};
}

ParsedLine ParseShowLine(int argc, const char* const* argv) {
    CLI::App app{
        "musicshow SONG PICTURE_OR_FOLDER... -o VIDEO [--project SHOW.mlt]\n\nMakes a video of "
        "pictures and clips that cuts on a song's hits and flashes "
        "on its highs, and optionally the MLT project (for melt and Shotcut) that renders it.",
        "musicshow"};
    // Options that need no further check are bound straight to these fields, whose initial values
    // serve as the defaults. The rest land in the locals below, with defaults written as a user
    // would type them, so they pass through the same checks.
    ShowOptions options;
    std::vector<std::string> positional;
    std::string minShot = "2b", maxShot = "8b", fit = "contain", size = "1280x720", fps = "25";
    std::string output, project, module;
    uint64_t seed = 0;
    bool version = false, noFlash = false;
    app.add_option("inputs", positional,
                   "The song, then pictures (JPEG, PNG, WebP), clips and "
                   "folders of them")
        ->required();
    app.add_option("-o,--output", output,
                   "The video to write (MP4 with H.264 and AAC; another "
                   "container by the extension, e.g. .mkv)")
        ->required();
    app.add_option("--project", project,
                   "Also write the show as an MLT XML project (melt renders it, Shotcut opens "
                   "it), with paths relative to it");
    app.add_option("--min-shot", minShot,
                   "The shortest shot, in seconds (\"1.5\") or beats (\"2b\")")
        ->capture_default_str();
    app.add_option("--max-shot", maxShot, "The longest shot, in seconds or beats")
        ->capture_default_str();
    app.add_flag("--no-flash", noFlash, "No flashes");
    app.add_option("--flash-threshold", options.flashThreshold,
                   "The weakest flash hint that flashes, 0 to 1")
        ->check(CLI::Range(0.0, 1.0))
        ->capture_default_str();
    app.add_option("--flashes-per-second", options.flashesPerSecond,
                   "At most this many flashes in any second")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    app.add_option("--fit", fit,
                   "How a picture fills the frame: contain (all of it, bars "
                   "around) or cover (the frame filled, edges cut)")
        ->check(CLI::IsMember({"contain", "cover"}))
        ->capture_default_str();
    app.add_flag("--zoom", options.zoom, "A slow zoom and pan over each shot");
    app.add_option("--seed", seed,
                   "Shuffle the pictures (and pick the zooms) by this number; "
                   "without it the pictures keep the order given");
    app.add_option("--size", size, "The frame size, WIDTHxHEIGHT (even numbers)")
        ->capture_default_str();
    app.add_option("--fps", fps,
                   "The frame rate: 23.976, 24, 25, 29.97, 30, 50, 59.94, 60, or "
                   "a fraction such as 30000/1001")
        ->capture_default_str();
    app.add_flag("--print-cuts", options.printCuts,
                 "Print the chosen shots, cuts and flashes as one JSON line on standard output");
    app.add_flag("-q,--quiet", options.quiet, "Only errors and warnings; no progress bar");
    app.add_option("--module", module, "The analyser module to load");
    // Registered so that the help lists it; the loop below answers it before parsing, which would
    // otherwise fail on the missing song and output.
    app.add_flag("--version", version, "Print the version and exit");
    // --version needs no song: it is answered before the rest is judged.
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--version") return {std::nullopt, "", -1};
    // CallForHelp derives from ParseError, so it has to be caught first, or a request for help
    // would end as a usage error.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        return {std::nullopt, app.help(), 0};
    } catch (const CLI::ParseError& error) {
        return {std::nullopt, error.what(), 2};
    }
    auto usage = [](const std::string& message) { return ParsedLine{std::nullopt, message, 2}; };
    // The required positional only ensures one input; a show needs the song and something to look
    // at.
    if (positional.size() < 2) return usage("give the song and at least one picture or folder");
    options.song = positional.front();
    options.pictures.assign(positional.begin() + 1, positional.end());
    options.output = output;
    if (!project.empty()) options.project = project;
    if (!module.empty()) options.modulePath = module;
    const auto min = ParseShotLength(minShot), max = ParseShotLength(maxShot);
    if (!min) return usage("--min-shot: not a length in seconds or beats: " + minShot);
    if (!max) return usage("--max-shot: not a length in seconds or beats: " + maxShot);
    options.minShot = *min;
    options.maxShot = *max;
    // Only lengths in the same unit can be compared here. "2b" against "1.5" depends on the song's
    // tempo, which is not known yet.
    if (min->beats == max->beats && min->value > max->value)
        return usage("--min-shot is longer than --max-shot");
    options.flashes = !noFlash;
    options.fit = fit == "cover" ? Fit::Cover : Fit::Contain;
    // Tests whether the option was given, not its value, so --seed 0 still shuffles while leaving
    // it out keeps the order.
    if (app.count("--seed") > 0) options.seed = seed;
    int width = 0, height = 0;
    char tail = 0;
    // The extra %c catches trailing text: "1280x720" fills two fields and passes, "1280x720p"
    // fills three and "1280x" one, and both are refused.
    if (std::sscanf(size.c_str(), "%dx%d%c", &width, &height, &tail) != 2 || width < 16 ||
        height < 16 || width > 7680 || height > 4320 || width % 2 != 0 || height % 2 != 0)
        return usage("--size: not WIDTHxHEIGHT of even numbers from 16x16 to 7680x4320: " + size);
    options.width = width;
    options.height = height;
    std::string why;
    // Fills options.rate on success and `why` on failure.
    if (!ParseFrameRate(fps, options.rate, why)) return usage("--fps: " + why);
    if (options.output == options.song) return usage("the video would overwrite the song");
    if (options.project && (*options.project == options.output || *options.project == options.song))
        return usage("the project would overwrite the video or the song");
    return {std::move(options), "", 0};
}
