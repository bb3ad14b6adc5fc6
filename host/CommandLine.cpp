/*
 * Turns the command line into a CommandLine, or into a message on standard error and an exit
 * status. The words are first rewritten so that --labels can do with or without a value; CLI11
 * then fills the result's fields and some local texts, which are read as numbers, a shard and
 * marker choices once the parse has succeeded. Last come the rules that span several options, such
 * as who may use standard input or output. The first complaint ends the work, so one run reports
 * one mistake.
 */
#include "CommandLine.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <filesystem>
#include <iostream>

#include "InputList.h"
#include "MessageText.h"
#include "PacketFrames.h"

namespace {

// Has to agree with the exit statuses the help's footer promises.
constexpr int kUsageError = 2;
constexpr int kFewestJobs = 1;
// Both bounds serve the help text and the range check of -j, so the two cannot drift apart.
constexpr int kMostJobs = 1024;

// "--labels" takes a path only as "--labels=PATH" or when the next word is plainly one
// (a .txt file or a directory), so that "--labels song.mp3" never overwrites a song.
bool LooksLikeLabelsPath(const std::string& word) {
    // Testing for an empty word first also guards the character reads here and below. A word
    // starting with '-' is the next option, as in "--labels --json".
    if (word.empty() || word[0] == '-') return false;
    // A trailing slash is enough; the directory need not exist yet.
    if (word.back() == '/') return true;
    // The comparison is case-sensitive and wants something before the extension: "a.txt" passes,
    // ".txt" alone goes on to the directory test.
    if (word.size() > 4 && word.compare(word.size() - 4, 4, ".txt") == 0) return true;
    std::error_code error;
    // With the error overload a missing or unreadable path gives false instead of throwing, and
    // the word stays an input.
    return std::filesystem::is_directory(word, error);
}

// Splits an optional value off --labels, since CLI11 is given a plain flag and a separate hidden
// option for it. "--labels out.txt a.mp3" becomes "--labels --labels-path out.txt a.mp3", while
// "--labels a.mp3" is left alone and a.mp3 stays an input. The program's name, argv[0], is left
// out.
std::vector<std::string> JoinLabelsValue(int argc, char** argv) {
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        if (word == "--labels" && i + 1 < argc && LooksLikeLabelsPath(argv[i + 1])) {
            // The increment steps over the path, which would otherwise be read again as an input.
            words.insert(words.end(), {"--labels", "--labels-path", argv[++i]});
        } else if (word.starts_with("--labels=")) {
            // 9 is the length of "--labels=", so the rest is the path exactly as typed.
            words.insert(words.end(), {"--labels", "--labels-path", word.substr(9)});
        } else {
            words.push_back(word);
        }
        // What follows "--" is copied unchanged, so that a file really named "--labels=x" stays a
        // file. The "--" itself was pushed just above, and CLI11 needs it for the same reason.
        if (word == "--") {
            for (++i; i < argc; ++i) words.emplace_back(argv[i]);
        }
    }
    return words;
}

// ".aac .ac3 ...", for the help.
std::string ExtensionList(const std::vector<std::string>& extensions) {
    std::string list;
    for (const auto& extension : extensions) list += (list.empty() ? "" : " ") + extension;
    return list;
}

// Gives back no command line, only the status. The reason may quote words the user typed, which is
// why it is escaped before printing.
ParseOutcome UsageFailure(const std::string& why) {
    std::cerr << "musicanalyse: " << EscapeControlCharacters(why) << "\n"
              << "Try 'musicanalyse --help' for more information.\n";
    return {std::nullopt, false, kUsageError};
}

// The option's name as the command line spells it ("-j" or "--jobs"), for its messages.
std::string SpelledName(const std::vector<std::string>& words, const std::string& shortName,
                        const std::string& longName) {
    // Only the long name is searched for, because the short one may be glued to its value, as in
    // "-j4". The short name is thus the answer whenever the long one is not found, and the result
    // means something only if the option was given.
    for (const auto& word : words) {
        if (word == "--") break;
        if (word == longName || word.starts_with(longName + "=")) return longName;
    }
    return shortName.empty() ? longName : shortName;
}

// A whole number option's value: "-j: not a number: abc", "-j: 0 is not in 1..1024".
std::optional<int> WholeNumber(const std::string& text, const std::string& name, int lowest,
                               int highest, std::string& why) {
    // Wider than the int returned, so that a value such as 3000000000 is still read and then
    // refused by the range.
    long long value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // A number must fill the whole text: "4x" stops at the x and is refused, and from_chars
    // accepts neither a leading space nor a '+'. A number too long even for long long has all its
    // digits consumed, so it passes on to the range message.
    if (text.empty() || error == std::errc::invalid_argument || stop != end) {
        why = name + ": not a number: " + text;
        return std::nullopt;
    }
    // The error has to be tested beside the bounds: from_chars leaves the value at 0 on overflow,
    // which a range including 0 would accept.
    if (error == std::errc::result_out_of_range || value < lowest || value > highest) {
        why = name + ": " + text + " is not in " + std::to_string(lowest) + ".." +
              std::to_string(highest);
        return std::nullopt;
    }
    // The cast loses nothing, as both bounds are ints.
    return static_cast<int>(value);
}

}  // namespace

ParseOutcome ParseCommandLine(int argc, char** argv) {
    // CLI11 keeps references to these fields and to the local texts declared below, and writes
    // through them during the parse; they must stay in place until it is done.
    CommandLine line;
    CLI::App app{
        "Analyses songs for music-synchronised effects: tempo, cut and flash hints and a "
        "loudness curve, written to a data file FILE.mmdf.json beside each input (with --json "
        "and no -o, only printed).\n"
        "Reads anything FFmpeg decodes (MP3, AAC/M4A, FLAC, Ogg Vorbis, Opus, WAV, the sound "
        "of a video); \"-\" reads standard input; --demo analyses a generated demo song.",
        "musicanalyse"};
    app.get_formatter()->column_width(30);
    app.footer(
        "Examples:\n"
        "  musicanalyse song.mp3                    writes song.mp3.mmdf.json\n"
        "  musicanalyse -j 4 -o results/ *.flac     four at a time, data files in results/\n"
        "  musicanalyse --json *.mp3 | jq .tempo    the data as JSON lines\n"
        "  ffmpeg -i clip.mkv -f wav - | musicanalyse -o clip.json -\n"
        "  musicanalyse -r ~/Music -o data/ --keep-tree ~/Music --skip-up-to-date\n"
        "                                           a library; a re-run skips what is done\n"
        "Results: the tempo is folded into 70-140 BPM (a 150 BPM song reads 75); hints are "
        "times on a 10 ms grid with strengths relative to the song's strongest; the loudness "
        "is a point every half second, ranked within the song (0 quietest, 1 loudest), or in "
        "decibels with --loudness decibel (without --loudness: while "
        "C:\\TavloDebug\\DecibelLoudnessNormalization.txt exists; drive C: $TAVLO_DRIVE_C). "
        "A song shorter than a second is analysed with a warning.\n"
        "Exit status: 0 when every input was analysed and saved, 1 when any failed (the "
        "others are still done), 2 for a usage error; interrupted by SIGINT, SIGTERM, SIGHUP or "
        "SIGQUIT, it ends by that signal (130, 143, 129, 131 in a shell).");

    // Not marked as required: whether inputs may be absent depends on --demo, --files-from and
    // --merge-manifests, and is judged at the end.
    app.add_option("files", line.inputs,
                   "Audio files to analyse (\"-\" for standard input, whose data file is "
                   "stdin.mmdf.json in the current directory unless -o says otherwise)")
        ->type_name("FILE");
    app.add_flag("--demo", line.demo, "Analyse the generated demo song (120 BPM, 30 s)");
    app.add_option("-o,--output", line.output,
                   "Data file path (one input; \"-\": standard output, the summary then goes "
                   "to standard error), or a directory (existing, or ending in /) for the data "
                   "files; missing directories are made")
        ->type_name("PATH");
    app.add_flag("--labels", line.labels,
                 "Also write the label track: FILE.labels.txt beside the data file, or PATH "
                 "(--labels=PATH, or --labels PATH for a .txt file or a directory)");
    std::string labelsValue;
    // The empty group hides this option from the help; it is there to receive the word
    // JoinLabelsValue puts after it.
    app.add_option("--labels-path", labelsValue)->group("");
    CLI::Option* plot = app.add_option("--plot", line.plotPath,
                                       "Draw the descriptors to PATH (.png or .svg); with several "
                                       "inputs, a directory for one PNG each")
                            ->type_name("PATH");
    // CLI11 itself enforces the dependence on --plot, so a lone --plot-beats fails inside the
    // parse.
    app.add_flag("--plot-beats", line.plotBeats,
                 "The picture also shows the beat grid fitted to the cut hints (the one "
                 "--markers writes as beats): a faint line per beat, fainter where fewer hints "
                 "support it")
        ->needs(plot);
    app.add_option("--view", line.viewPath,
                   "Write a page to PATH (.html) that plays the song with its hints, beats and "
                   "loudness, offline in a browser; with several inputs, a directory for one page "
                   "each and index.html")
        ->type_name("PATH");
    app.add_option("--view-audio", line.viewAudio,
                   "The page's sound: link (a relative link to the song, the default), embed (the "
                   "song inside the page, its own file when browsers play its format, else "
                   "compressed to Opus in WebM; the page states the size) or none")
        ->type_name("MODE")
        ->check(CLI::IsMember({"link", "embed", "none"}));
    app.add_flag("--json", line.json,
                 "Print one JSON line per input instead of the summary: \"input\" first, then "
                 "the data file's members, or \"error\" for an input that failed. Without -o "
                 "no data file is left anywhere (with -o, both); the label track then needs "
                 "--labels=PATH, and --skip-up-to-date needs -o");
    // Kept apart from the result so that "not given" stays distinct from both scales; the switch
    // file named in the help decides only then.
    std::string loudnessText;
    app.add_option("--loudness", loudnessText,
                   "The loudness curve's scale: rank (each point's rank within the song, 0 "
                   "quietest, 1 loudest) or decibel (the median point 0.5, the loudest 1); "
                   "without it, decibel while C:\\TavloDebug\\DecibelLoudnessNormalization.txt "
                   "exists, rank otherwise")
        ->type_name("SCALE")
        ->check(CLI::IsMember({"rank", "decibel"}));
    app.add_flag("-q,--quiet", line.quiet,
                 "Print only errors and warnings: no summary, no note, no progress bar (the "
                 "results asked for on standard output, --json or -o -, are still written)");
    app.add_flag("--no-progress", line.noProgress, "No progress bar (the summaries stay)");
    // Numbers are taken as text and read here, so that a message names the option as typed.
    std::string jobsText;
    app.add_option("-j,--jobs", jobsText,
                   "Songs analysed at once, " + std::to_string(kFewestJobs) + " to " +
                       std::to_string(kMostJobs) + " (default: one per core)")
        ->type_name("N");
    // Fewer frames per packet only multiply the per-packet statistics and the time they take.
    std::string packetText;
    // The limits and the default are written out in this text, while the check after the parse
    // uses kFewestPacketFrames and kMostPacketFrames; a change to those has to be repeated here.
    app.add_option("--packet-frames", packetText,
                   "Frames per media sample handed to the analyser, 256 to 1048576 (the packet "
                   "statistics depend on the packet size) [4096]")
        ->type_name("N");
    app.add_option("--module", line.modulePath,
                   "The analyser module to load; its code runs, so it must carry "
                   "\"OLESelfRegister\" and be writable only by you or root (default: beside "
                   "the program, the installed one, or the registered one)")
        ->type_name("PATH");
    // A reference, not a copy: what the parse stores through it has to land in the command line
    // that is returned.
    LibraryOptions& library = line.library;
    app.add_option("--files-from", library.filesFrom,
                   "Also analyse the files listed in LIST, one path per line (\"-\": standard "
                   "input)")
        ->type_name("LIST")
        ->group("Libraries");
    app.add_flag("-0,--null", library.nulSeparated,
                 "The --files-from list is NUL-separated, as find -print0 writes it")
        ->group("Libraries");
    // The extensions come from the functions themselves, so the help follows their lists.
    app.add_flag("-r,--recursive", library.recursive,
                 "Search directories among the inputs for audio files by extension (" +
                     ExtensionList(AudioFileExtensions()) + ") and for the sound of videos (" +
                     ExtensionList(VideoFileExtensions()) +
                     "; one without a sound track is skipped with a note); hidden entries "
                     "skipped")
        ->group("Libraries");
    app.add_option("--keep-tree", library.keepTreeRoot,
                   "With -o DIR/: the data file of ROOT/a/b/song.mp3 goes to "
                   "DIR/a/b/song.mp3.mmdf.json; inputs outside ROOT are refused")
        ->type_name("ROOT")
        ->group("Libraries");
    std::string shardText;
    // For example, 1/3 stands for positions 1, 4, 7 and so on.
    app.add_option("--shard", shardText,
                   "Analyse only the inputs at positions i with i mod N = K in the sorted list")
        ->type_name("K/N")
        ->group("Libraries");
    app.add_option("--manifest", library.manifest,
                   "Write one JSON line per input to PATH as it finishes (what was read and "
                   "written, hashes, status); an existing manifest is replaced, and one that "
                   "another live run holds is refused")
        ->type_name("PATH")
        ->group("Libraries");
    app.add_flag("--skip-up-to-date", library.skipUpToDate,
                 "Skip inputs whose data file was made from the same file (size, time) by "
                 "the same program and options, and whose other files asked for (labels, "
                 "picture, page, markers) are there as recorded, made with the same options")
        ->group("Libraries");
    app.add_flag("--merge-manifests", library.mergeManifests,
                 "Merge the manifests given as files into one (to -o PATH or standard output) "
                 "and print the counts; one line per input: where an input has several, the "
                 "last one read wins (later manifests, later lines), with a warning")
        ->group("Libraries");
    // Used on both sides of the parse, by AddMarkerOptions before it and ReadMarkerOptions after
    // it, so it has to outlive the parse.
    MarkerOptionTexts markerTexts;
    AddMarkerOptions(app, line.markers, markerTexts);
    bool versionAsked = false;
    app.add_flag("--version", versionAsked, "Print the version and the data file format");

    std::vector<std::string> words = JoinLabelsValue(argc, argv);
    // Must come before the reversal: SpelledName stops at the first "--", and in reversed order
    // the file names behind it would be met first.
    const std::string jobsName = SpelledName(words, "-j", "--jobs");
    std::reverse(words.begin(), words.end());  // CLI11 takes them last first
    try {
        app.parse(words);
    } catch (const CLI::CallForHelp&) {
        // CallForHelp is itself a ParseError, so its handler has to stand before the general one.
        // The flush makes a failed write, to a full disk for instance, show in the stream's state
        // in time to be reported.
        std::cout << app.help() << std::flush;
        if (!std::cout) {
            std::cerr << "musicanalyse: cannot write the help to standard output\n";
            return {std::nullopt, false, 1};
        }
        return {std::nullopt, false, 0};
    } catch (const CLI::ParseError& error) {
        // Unknown options, absent values, words outside the permitted sets and an unmet need for
        // --plot all arrive here.
        return UsageFailure(error.what());
    }
    if (app.count("--view-audio") > 0 && !line.viewPath)
        return UsageFailure("--view-audio describes the page's sound; give --view too");
    // An absent path means the default search, so an empty one is refused rather than left to be
    // confused with it.
    if (line.modulePath && line.modulePath->empty())
        return UsageFailure("--module needs a path, not an empty one");
    // Returned ahead of the number, shard, marker and combination checks: "--version -j 0" still
    // gives the version, though a parse error does not. Printing is left to the caller, told by
    // the second member.
    if (versionAsked) return {line, true, 0};
    std::string why;
    // Counting the option, not testing the text, makes an empty value (-j "") an error instead of
    // the default.
    if (app.count("--jobs") > 0) {
        const auto jobs = WholeNumber(jobsText, jobsName, kFewestJobs, kMostJobs, why);
        if (!jobs) return UsageFailure(why);
        line.jobs = *jobs;
    }
    if (app.count("--packet-frames") > 0) {
        const auto frames =
            WholeNumber(packetText, "--packet-frames", kFewestPacketFrames, kMostPacketFrames, why);
        if (!frames) return UsageFailure(why);
        line.packetFrames = *frames;
    }
    // An empty value leaves the path unset, which amounts to a plain --labels.
    if (!labelsValue.empty()) line.labelsPath = labelsValue;
    // The parse has let through only the two words, so whatever is not "decibel" is "rank".
    if (app.count("--loudness") > 0)
        line.loudness = loudnessText == "decibel" ? TAVLO_LOUDNESS_DECIBEL : TAVLO_LOUDNESS_RANK;
    if (app.count("--shard") > 0) {
        library.shard = ParseShard(shardText, why);
        if (!library.shard) return UsageFailure(why);
    }
    // Here the returned text is the verdict, and empty means success. The count passed is of
    // inputs as typed, before any list is read or directory searched.
    why = ReadMarkerOptions(app, markerTexts, line.inputs.size(), line.markers);
    if (!why.empty()) return UsageFailure(why);
    if (library.nulSeparated && !library.filesFrom)
        return UsageFailure("-0 describes the --files-from list; give one");
    // An unset list never equals "-", so no separate test is needed. Standard input can be
    // consumed only once.
    if (library.filesFrom == "-" &&
        std::find(line.inputs.begin(), line.inputs.end(), "-") != line.inputs.end())
        return UsageFailure("standard input cannot hold both the --files-from list and a song");
    // The manifests are taken from the file arguments, so a --files-from list does not stand in
    // for them.
    if (library.mergeManifests && line.inputs.empty())
        return UsageFailure("--merge-manifests needs the manifests to merge");
    // Merging is exempt, as it makes no data files.
    if (line.json && !line.output && !library.mergeManifests) {
        // The data files are only printed: nothing can be put beside them.
        if (line.labels && labelsValue.empty())
            return UsageFailure(
                "--json without -o leaves no data file for the label track to go beside; give "
                "--labels=PATH or -o");
        if (library.skipUpToDate)
            return UsageFailure(
                "--json without -o leaves no data file for --skip-up-to-date; give -o");
    }
    // Merging is exempt here too: its -o names the merged manifest, for which standard output is a
    // proper place.
    if (line.output == "-" && !library.mergeManifests) {
        // The data file goes to standard output: nothing else may, and no file is left.
        if (line.json) return UsageFailure("-o - and --json both write to standard output");
        if (library.KeepsRecords() || library.keepTreeRoot)
            return UsageFailure(
                "-o - leaves no data file for --manifest, --skip-up-to-date or --keep-tree");
    }
    // A command line that lost its inputs (an empty glob, an xargs with nothing to pass) is a
    // mistake to report, not a request for the demo song.
    if (line.inputs.empty() && !line.demo && !library.filesFrom && !library.mergeManifests)
        return UsageFailure("no input given: name the songs, \"-\" for standard input, or --demo");
    // Whether the named inputs exist, or whether several of them suit the -o path, is not judged
    // in this function.
    return {line, false, 0};
}
