/*
 * Both functions only build a string from the plan and the result; the caller prints it.
 * SummaryText takes its figures from the analysed data and adds a line for each conversion and
 * extra file that applies. JsonLine picks one of three forms by how the job ended.
 */
#include "Report.h"

#include "MessageText.h"
#include "Printf.h"
#include "ProgressDisplay.h"
#include "hostkit/DurationText.h"
#include "hostkit/JsonLine.h"

namespace {

// Only 1 takes the singular, so an empty list reads "0 cut hints".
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
    // Mono and stereo sources get no note; a source with six gives "mixed 6 channels down to
    // stereo".
    if (result.origin.sourceChannels > 2)
        text += Printf("  mixed %d channels down to stereo\n", result.origin.sourceChannels);
    // Paths are escaped so that a newline in a file name cannot break up the summary's lines.
    text += "  data file: " +
            (plan.dataToStandardOutput ? std::string("standard output")
                                       : EscapeControlCharacters(plan.dataFile.string())) +
            "\n";
    if (plan.labelsFile)
        text += "  label track: " + EscapeControlCharacters(plan.labelsFile->string()) + "\n";
    if (plan.plotFile) text += "  plot: " + EscapeControlCharacters(plan.plotFile->string()) + "\n";
    if (plan.viewFile) text += "  page: " + EscapeControlCharacters(plan.viewFile->string()) + "\n";
    for (const MarkerFile& markers : plan.markerFiles)
        text += "  markers: " + EscapeControlCharacters(markers.path.string()) + " (" +
                std::to_string(result.markerCount) + ")\n";
    return text;
}

std::string JsonLine(const InputPlan& plan, const JobResult& result) {
    // The demo song's `input` is empty, so its display name identifies it instead.
    const std::string input = plan.demo ? plan.display : plan.input;
    // Tested before `ok`, so a video without sound is reported as skipped whatever `ok` says.
    if (result.withoutSound) return InputJsonLine(input, "skipped", kNoSoundTrackNote);
    if (!result.ok) return InputJsonLine(input, "error", result.error);
    return InputJsonLine(input, result.dataFileText);
}
