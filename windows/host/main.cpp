// musicanalyse for Windows: each input through the system's DirectShow graph, the analyser
// found through the registry, the save's status read from the analyser's own EC_COMPLETE.
#include <objbase.h>
#include <shellapi.h>

#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "Options.h"
#include "SystemGraph.h"
#include "datastore/MusicAnalysisDS.h"
#include "hostkit/DurationText.h"
#include "platform/WideString.h"

namespace {

// Returns the command line without the program name, which is words[0], so the loop starts at 1.
// The strings are copied into the vector before LocalFree, which releases the pointer array and
// its text as one block. If the split fails, the result is empty.
std::vector<std::wstring> WideArguments() {
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::wstring> args;
    for (int i = 1; words != nullptr && i < count; ++i) args.emplace_back(words[i]);
    if (words != nullptr) LocalFree(words);
    return args;
}

// Only a count of 1 takes the singular: 1 gives "1 cut hint", 0 gives "0 cut hints".
std::string Plural(size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// A directory of that name does not count, and a path whose attributes cannot be read is taken as
// absent.
bool FileExists(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// One input; true when it was analysed and its files were written.
bool RunOne(const HostPlan& plan, const HostOptions& options) {
    const std::string name = WideToUtf8(plan.input);
    const auto begin = std::chrono::steady_clock::now();
    const SongOutcome outcome =
        AnalyseWithSystemGraph({plan.input, plan.dataFile, plan.labelsFile});
    // Taken before the data file is loaded, so the reported time covers the graph run alone.
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    if (FAILED(outcome.status)) {
        fprintf(stderr, "musicanalyse: %s: %s\n", name.c_str(), outcome.failure.c_str());
        return false;
    }
    // The status decides; a data file that is not there would still be a failure.
    if (!FileExists(plan.dataFile)) {
        fprintf(stderr, "musicanalyse: %s: the analyser reported success but wrote no %s\n",
                name.c_str(), WideToUtf8(plan.dataFile).c_str());
        return false;
    }
    MusicAnalysisData data;
    std::string error;
    // Loaded in every output mode, even with --quiet, so a data file that cannot be read back
    // fails the input.
    if (!MusicAnalysisDS::Load(plan.dataFile, data, error)) {
        fprintf(stderr, "musicanalyse: %s: %s\n", name.c_str(), error.c_str());
        return false;
    }
    if (options.json) {
        std::string text;
        FILE* file = _wfopen(plan.dataFile.c_str(), L"rb");
        char buffer[65536];
        for (size_t n; file != nullptr && (n = fread(buffer, 1, sizeof buffer, file)) > 0;) {
            text.append(buffer, n);
        }
        if (file != nullptr) fclose(file);
        // With exceptions off, a parse error yields a discarded value, and the file's text is then
        // printed as it stands. Otherwise dump() without an indent puts the document on one line,
        // one per input, with its keys in file order.
        const auto json = nlohmann::ordered_json::parse(text, nullptr, false);
        printf("%s\n", json.is_discarded() ? text.c_str() : json.dump().c_str());
    } else if (!options.quiet) {
        printf("%s: %s, %.1f BPM, %s, %s, %s, analysed in %.2f s\n", name.c_str(),
               DurationText(outcome.songSeconds).c_str(), static_cast<double>(data.tempo),
               Plural(data.cutHints.time.size(), "cut hint", "cut hints").c_str(),
               Plural(data.flashHints.time.size(), "flash hint", "flash hints").c_str(),
               Plural(data.loudness.time.size(), "loudness point", "loudness points").c_str(),
               elapsed);
        printf("  data file: %s\n", WideToUtf8(plan.dataFile).c_str());
        if (!plan.labelsFile.empty()) {
            printf("  label track: %s\n", WideToUtf8(plan.labelsFile).c_str());
        }
    }
    // Shows each song's result before the next analysis starts, even when stdout is a pipe and
    // fully buffered.
    fflush(stdout);
    return true;
}

}  // namespace

// Exit codes: 0 when every input succeeded or help was asked for, 1 when COM did not start or some
// input failed, 2 when the options or output plan were rejected.
int main() {
    std::string error;
    const auto options = ParseHostOptions(WideArguments(), &error);
    if (!options) {
        fprintf(stderr, "musicanalyse: %s\n%s", error.c_str(), kHostUsage);
        return 2;
    }
    if (options->help) {
        printf("%s", kHostUsage);
        return 0;
    }
    const auto plans = PlanHostOutputs(*options, &error);
    if (!plans) {
        fprintf(stderr, "musicanalyse: %s\n", error.c_str());
        return 2;
    }
    // AnalyseWithSystemGraph needs COM on the calling thread, so this comes before the first
    // RunOne and is balanced by CoUninitialize after the last.
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (FAILED(hr)) {
        fprintf(stderr, "musicanalyse: COM cannot be started (0x%08lX)\n",
                static_cast<unsigned long>(hr));
        return 1;
    }
    bool allSaved = true;
    // RunOne stands left of && so that it still runs after an earlier failure; the other way
    // round, one bad song would skip the rest.
    for (const HostPlan& plan : *plans) allSaved = RunOne(plan, *options) && allSaved;
    CoUninitialize();
    return allSaved ? 0 : 1;
}
