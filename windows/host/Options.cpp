/*
 * Turns the console host's arguments into options and then into the list of files to write for
 * each input. ParseHostOptions checks the arguments one by one, and PlanHostOutputs takes its
 * result and settles the output paths. Both return nullopt with a message in error at the first
 * problem, and neither touches the disk, so a bad combination is found before anything is written.
 */
#include "Options.h"

#include <set>

const char* const kHostUsage =
    "Usage: musicanalyse [OPTIONS] FILE...\n"
    "Analyses each audio file through the system's DirectShow and writes its data file.\n"
    "\n"
    "  -o PATH          the data file (one input), or a directory ending in \\ for them\n"
    "  --labels[=PATH]  also write the label track (FILE.labels.txt beside the data file)\n"
    "  --json           print each data file's JSON on one line instead of the summary\n"
    "  -q, --quiet      print nothing but failures\n"
    "  -h, --help       this text\n"
    "\n"
    "The filter must be registered (regsvr32 musicanalyser.dll).\n"
    "Exit status: 0 when every file was analysed and saved, 1 when any failed, 2 for a "
    "usage error.\n";

namespace {

// An empty path is no directory, so an option that was not given falls through to the defaults.
bool EndsWithSeparator(const std::wstring& path) {
    return !path.empty() && (path.back() == L'\\' || path.back() == L'/');
}

std::wstring NameOf(const std::wstring& path) {
    // The colon counts as a separator too: C:song.wav gives song.wav. A path without any is
    // already a name.
    const size_t cut = path.find_last_of(L"\\/:");
    return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

std::wstring DirectoryOf(const std::wstring& path) {
    // The separator is kept, so that a name can be appended directly; without one the result is
    // empty and the name stays relative.
    const size_t cut = path.find_last_of(L"\\/");
    return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut + 1);
}

// The label track beside a data file: its name with .mmdf.json (or its extension) replaced.
std::wstring LabelsBeside(const std::wstring& dataFile, const std::wstring& input) {
    // The directory comes from the data file and the name from the input: data file out\x.json and
    // input in\a.wav give out\a.wav.labels.txt.
    return DirectoryOf(dataFile) + NameOf(input) + L".labels.txt";
}

}  // namespace

std::optional<HostOptions> ParseHostOptions(const std::vector<std::wstring>& args,
                                            std::string* error) {
    HostOptions options;
    bool onlyFiles = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::wstring& a = args[i];
        // After "--" everything is an input, even -x.wav. An empty argument is also taken as an
        // input, and is tested first so that a[0] looks at a real character.
        if (onlyFiles || a.empty() || a[0] != L'-') {
            options.inputs.push_back(a);
        } else if (a == L"--") {
            onlyFiles = true;
        } else if (a == L"-o" || a == L"--output") {
            // The next argument is taken as the path whatever it looks like, so "-o --json" names
            // a file --json. The ++i below keeps it from being read again as an argument.
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                *error = "-o needs a path";
                return std::nullopt;
            }
            options.output = args[++i];
        } else if (a == L"--labels") {
            options.labels = true;
        } else if (a.rfind(L"--labels=", 0) == 0) {
            options.labels = true;
            // 9 is the length of "--labels=". Giving a path also switches the label track on, so
            // plain --labels is not needed beside it.
            options.labelsPath = a.substr(9);
            if (options.labelsPath.empty()) {
                *error = "--labels= needs a path";
                return std::nullopt;
            }
        } else if (a == L"--json") {
            options.json = true;
        } else if (a == L"-q" || a == L"--quiet") {
            options.quiet = true;
        } else if (a == L"-h" || a == L"--help") {
            options.help = true;
        } else {
            *error = "unknown option";
            return std::nullopt;
        }
    }
    // Checked after the loop, so that -h excuses the missing input wherever it stands. An unknown
    // option still fails, even beside -h.
    if (!options.help && options.inputs.empty()) {
        *error = "no input file";
        return std::nullopt;
    }
    return options;
}

std::optional<std::vector<HostPlan>> PlanHostOutputs(const HostOptions& options,
                                                     std::string* error) {
    const bool outputIsDirectory = EndsWithSeparator(options.output);
    // One file name cannot serve several inputs; a directory can, since each input then adds its
    // own name.
    if (!options.output.empty() && !outputIsDirectory && options.inputs.size() > 1) {
        *error = "-o names one data file for several inputs (end it with \\ for a directory)";
        return std::nullopt;
    }
    const bool labelsIsDirectory = EndsWithSeparator(options.labelsPath);
    if (!options.labelsPath.empty() && !labelsIsDirectory && options.inputs.size() > 1) {
        *error = "--labels= names one label track for several inputs";
        return std::nullopt;
    }
    std::vector<HostPlan> plans;
    std::set<std::wstring> written;
    for (const std::wstring& input : options.inputs) {
        HostPlan plan;
        plan.input = input;
        if (options.output.empty()) {
            // The input's extension stays in the name, so song.wav and song.mp3 in one directory
            // get different data files.
            plan.dataFile = input + L".mmdf.json";
        } else if (outputIsDirectory) {
            plan.dataFile = options.output + NameOf(input) + L".mmdf.json";
        } else {
            plan.dataFile = options.output;
        }
        if (options.labels) {
            if (options.labelsPath.empty()) {
                plan.labelsFile = LabelsBeside(plan.dataFile, input);
            } else if (labelsIsDirectory) {
                plan.labelsFile = options.labelsPath + NameOf(input) + L".labels.txt";
            } else {
                plan.labelsFile = options.labelsPath;
            }
        }
        for (const std::wstring* file : {&plan.dataFile, &plan.labelsFile}) {
            if (!file->empty() && !written.insert(*file).second) {
                *error = "two inputs would write the same file";
                return std::nullopt;
            }
        }
        plans.push_back(std::move(plan));
    }
    return plans;
}
