#include "Report.h"

#include <nlohmann/json.hpp>

#include "MessageText.h"
#include "Printf.h"
#include "ProgressDisplay.h"
#include "hostkit/DurationText.h"
#include "hostkit/Utf8Text.h"

namespace {

std::string Plural(size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

std::string SummaryText(const InputPlan& plan, const JobResult& result) {
    const auto& d = result.data;
    std::string text =
        Printf("%s: %s, %.1f BPM, %s, %s, %s, analysed in %.2f s\n", plan.display.c_str(),
               DurationText(result.songSeconds).c_str(), static_cast<double>(d.tempo),
               Plural(d.cutHints.time.size(), "cut hint", "cut hints").c_str(),
               Plural(d.flashHints.time.size(), "flash hint", "flash hints").c_str(),
               Plural(d.loudness.time.size(), "loudness point", "loudness points").c_str(),
               result.elapsedSeconds);
    if (result.origin.sourceRate != result.format.rate)
        text += Printf("  resampled from %d Hz to %d Hz\n", result.origin.sourceRate,
                       result.format.rate);
    if (result.origin.sourceChannels > 2)
        text += Printf("  mixed %d channels down to stereo\n", result.origin.sourceChannels);
    text += "  data file: " +
            (plan.dataToStandardOutput ? std::string("standard output")
                                       : EscapeControlCharacters(plan.dataFile.string())) +
            "\n";
    if (plan.labelsFile)
        text += "  label track: " + EscapeControlCharacters(plan.labelsFile->string()) + "\n";
    if (plan.plotFile) text += "  plot: " + EscapeControlCharacters(plan.plotFile->string()) + "\n";
    return text;
}

std::string JsonLine(const InputPlan& plan, const JobResult& result) {
    // Ordered: the input first, then the data file's members in the file's order.
    nlohmann::ordered_json line;
    const std::string input = plan.demo ? plan.display : plan.input;
    const std::string text = ReplaceInvalidUtf8(input, "\xEF\xBF\xBD");  // U+FFFD
    line["input"] = text;
    if (text != input) {
        // The path's exact bytes, for a path that is not UTF-8.
        line["inputBytes"] = HexBytes(input);
    }
    if (result.withoutSound) {
        line["skipped"] = kNoSoundTrackNote;
        return line.dump() + "\n";
    }
    if (!result.ok) {
        line["error"] = result.error;
        return line.dump() + "\n";
    }
    const auto data = nlohmann::ordered_json::parse(result.dataFileText, nullptr, false);
    if (!data.is_object()) {
        line["error"] = "the data file written is not a JSON object";
        return line.dump() + "\n";
    }
    for (const auto& [name, value] : data.items()) line[name] = value;
    return line.dump() + "\n";
}
