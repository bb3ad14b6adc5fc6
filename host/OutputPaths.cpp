/*
 * Decides where each input's files go, before anything is written. PlanOutputs makes one InputPlan
 * per input, and Place and PlanMarkerFiles turn the options' targets into paths. A single map of
 * files already claimed runs through all the plans, so that two writers of one file are caught.
 * Whatever cannot be planned is thrown as a UsageError, and then no plans are returned at all.
 */
#include "OutputPaths.h"

#include <cctype>
#include <map>

#include "KeepTree.h"
#include "MessageText.h"
#include "hostkit/OutputCheck.h"
#include "hostkit/PathNul.h"
#include "plot/PlotFileName.h"

namespace {

namespace fs = std::filesystem;

// A directory target: one that exists as a directory, or is written with a trailing slash.
bool IsDirectoryTarget(const std::string& path) {
    // The slash is enough by itself, so a directory that does not exist yet can be named.
    if (!path.empty() && path.back() == '/') return true;
    std::error_code error;
    // With the error code nothing is thrown; a path that cannot be looked up counts as a file.
    return fs::is_directory(path, error);
}

// The file beside or inside a target, for an input whose files are named `base`+suffix and
// go to the folder `tree` below a directory target.
std::optional<fs::path> Place(const std::optional<std::string>& target, size_t inputCount,
                              const std::string& option, const fs::path& beside,
                              const std::string& base, const std::string& suffix,
                              const fs::path& tree = {}) {
    // For base "song.mp3" and suffix ".png": no target gives the file in `beside`, the target
    // "out/" gives "out/song.mp3.png", or "out/a/song.mp3.png" with the tree "a", and a plain file
    // name is used as it stands, whatever its extension. Each path through here returns a value or
    // throws, so callers may dereference the result.
    if (!target) return beside / (base + suffix);
    if (IsDirectoryTarget(*target)) return fs::path(*target) / tree / (base + suffix);
    if (inputCount > 1)
        throw UsageError(option + " " + *target +
                         " names one file for several inputs; give a directory instead");
    return fs::path(*target);
}

bool IsPageFileName(const fs::path& path) {
    std::string extension = path.extension().string();
    // tolower is undefined for negative values other than EOF, and a char may be negative, hence
    // the cast.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".html" || extension == ".htm";
}

}  // namespace

std::optional<fs::path> ViewIndexFile(const CommandLine& line) {
    // A page written to one named file gets no index.
    if (!line.viewPath || !IsDirectoryTarget(*line.viewPath)) return std::nullopt;
    return fs::path(*line.viewPath) / kViewIndexName;
}

// Each target gives one file per format when it is a directory, and exactly one file otherwise.
// The extension matters only in the second case.
std::vector<MarkerFile> PlanMarkerFiles(const MarkerRequest& request, size_t inputCount,
                                        const fs::path& beside, const std::string& base,
                                        const fs::path& tree) {
    std::vector<MarkerFile> files;
    for (const std::string& target : request.targets) {
        if (IsDirectoryTarget(target) || inputCount > 1) {
            if (request.formats.empty())
                throw UsageError("--markers " + target +
                                 (IsDirectoryTarget(target)
                                      ? " is a directory: say which files to write there with "
                                        "--marker-format"
                                      : " names one file for several inputs; give a directory "
                                        "and --marker-format"));
            for (const MarkerFormat format : request.formats) {
                const std::string suffix = std::string(".") + MarkerFormatName(format);
                // For several inputs and a target that is no directory, it is Place that throws
                // here, as the check above covers only missing formats.
                files.push_back(
                    {*Place(target, inputCount, "--markers", beside, base, suffix, tree), format});
            }
            continue;
        }
        std::optional<MarkerFormat> format = MarkerFormatFromPath(target);
        // The extension wins over --marker-format. A single format fills in for an unknown
        // extension; with two or more there is no telling which is meant.
        if (!format && request.formats.size() == 1) format = request.formats[0];
        if (!format)
            throw UsageError("--markers " + target + ": the extension names no marker format (" +
                             MarkerFormatNames() + "); say which with one --marker-format");
        files.push_back({target, *format});
    }
    return files;
}

std::vector<InputPlan> PlanOutputs(const CommandLine& line) {
    if (line.output && line.output->empty()) throw UsageError("-o needs a path, not an empty one");
    // Pointers let options that were not given be skipped as null. A NUL would end the path early
    // in system calls that take C strings, so a different file would be opened.
    for (const auto* path :
         {line.output ? &*line.output : nullptr, line.labelsPath ? &*line.labelsPath : nullptr,
          line.plotPath ? &*line.plotPath : nullptr})
        if (path && HoldsNul(*path)) throw UsageError(*path + ": " + kEmbeddedNul);
    for (const auto& input : line.inputs)
        if (HoldsNul(input)) throw UsageError(input + ": " + kEmbeddedNul);
    std::vector<InputPlan> plans;
    // The demo song is a plan with an empty input, and it counts as one wherever plans.size() is
    // used below.
    if (line.demo) plans.push_back({"", true, "demo song", {}, {}, {}, {}});
    for (const auto& input : line.inputs)
        plans.push_back({input,
                         false,
                         input == "-" ? "standard input" : EscapeControlCharacters(input),
                         {},
                         {},
                         {},
                         {}});

    const auto& root = line.library.keepTreeRoot;
    // Folders can be kept only below a directory, so -o has to be given and has to name one.
    if (root && !(line.output && IsDirectoryTarget(*line.output)))
        throw UsageError("--keep-tree " + *root +
                         " keeps the folders below an output directory; give -o DIR/");

    // An output that was not given compares unequal, so this is true only for the target itself.
    const bool toStandardOutput = line.output == kStandardOutputTarget;
    // --json prints the data; only an -o asks for the file as well.
    const bool onlyPrinted = line.json && !line.output;
    if (toStandardOutput && plans.size() != 1)
        throw UsageError("-o - writes one data file to standard output; give a single input");

    // Maps each file to the display name of its writer, across all plans. SameFileKey is used in
    // place of the spelling, so that different spellings of a file can meet. The index page goes
    // in first, so that a song's file cannot take its place.
    std::map<fs::path, std::string> writers;
    if (const auto index = ViewIndexFile(line))
        writers.emplace(SameFileKey(*index), "the index page");
    for (auto& plan : plans) {
        // Files of the demo song and of standard input go to the current directory; those of
        // a file go beside it, named after it in full ("song.mp3.mmdf.json").
        std::string base = plan.demo ? kDemoName : plan.input == "-" ? kStdinName : "";
        fs::path beside;
        fs::path tree;
        // An empty base marks a real file, as the demo song and standard input were given names
        // above.
        if (base.empty()) {
            const fs::path input(plan.input);
            base = input.filename().string();
            beside = input.parent_path();
            if (root) {
                const auto below = PathBelowRoot(plan.input, *root);
                if (!below)
                    throw UsageError(plan.input + " lies outside the --keep-tree root " + *root);
                // Only the folder is kept, since Place adds the file name: an input at a/song.mp3
                // below the root gives the tree "a".
                tree = below->parent_path();
            }
        } else if (root) {
            throw UsageError("the " + plan.display + " has no place below the --keep-tree root " +
                             *root);
        }
        plan.dataToStandardOutput = toStandardOutput;
        plan.dataOnlyPrinted = onlyPrinted;
        // Both flags are set before LeavesDataFile looks at the plan. When it says no, dataFile
        // stays empty, and the check for clashes below passes over it.
        if (LeavesDataFile(plan))
            plan.dataFile =
                *Place(line.output, plans.size(), "-o", beside, base, ".mmdf.json", tree);
        // Beside the data file, or beside the input when the data goes to standard output.
        if (line.labels)
            plan.labelsFile = *Place(line.labelsPath, plans.size(), "--labels",
                                     toStandardOutput ? beside : plan.dataFile.parent_path(), base,
                                     ".labels.txt", tree);
        if (line.plotPath) {
            // `beside` may be empty here, because Place uses it only when there is no target.
            plan.plotFile = *Place(line.plotPath, plans.size(), "--plot", {}, base, ".png", tree);
            // The finished path is checked and not the option, since a directory target gets
            // ".png" from Place and only a file named by the user can fail.
            if (!IsPlotFileName(plan.plotFile->string()))
                throw UsageError("--plot " + plan.plotFile->string() +
                                 ": the picture must be a .png or .svg file");
        }

        if (line.viewPath) {
            plan.viewFile = *Place(line.viewPath, plans.size(), "--view", {}, base, ".html", tree);
            if (!IsPageFileName(*plan.viewFile))
                throw UsageError("--view " + plan.viewFile->string() +
                                 ": the page must be an .html or .htm file");
        }

        plan.markerFiles = PlanMarkerFiles(line.markers, plans.size(), beside, base, tree);
        // Files not asked for are null. The pointers lead into the plan, so it must not change
        // until the loop below is done.
        std::vector<const fs::path*> files = {
            &plan.dataFile, plan.labelsFile ? &*plan.labelsFile : nullptr,
            plan.plotFile ? &*plan.plotFile : nullptr, plan.viewFile ? &*plan.viewFile : nullptr};
        for (const MarkerFile& marker : plan.markerFiles) files.push_back(&marker.path);
        for (const auto* file : files) {
            if (!file || file->empty()) continue;
            const fs::path key = SameFileKey(*file);
            // The demo song and standard input have no file that could be overwritten.
            if (!plan.demo && plan.input != "-" && SameFileKey(plan.input) == key)
                throw UsageError(file->string() + " would overwrite the input " + plan.input);
            // emplace leaves an existing entry alone, so `it->second` names the earlier writer.
            // With -o out/, the inputs a/song.mp3 and b/song.mp3 both lead to
            // out/song.mp3.mmdf.json, and the second is refused. Two files of the same song clash
            // in the same way.
            auto [it, fresh] = writers.emplace(key, plan.display);
            if (!fresh)
                throw UsageError(plan.display + " and " + it->second + " would both write " +
                                 file->string());
        }
    }
    return plans;
}
