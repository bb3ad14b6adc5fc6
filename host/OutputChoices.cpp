/*
 * Gathers from the command line what shapes a song's page and marker files, and spells it out as
 * text settings for each planned file. OutputChoicesOf makes the choices, and PlannedOutputsOf
 * joins them with one song's plan. Since the up-to-date record keeps these settings, the same
 * choice must give the same text on every run.
 */
#include "OutputChoices.h"

#include "Printf.h"

namespace {

const char* AudioName(ViewAudioMode mode) {
    switch (mode) {
        case ViewAudioMode::kEmbed:
            return "embed";
        case ViewAudioMode::kNone:
            return "none";
        case ViewAudioMode::kLink:
            // Leaves the switch for the shared return, so the function has a result for any value.
            break;
    }
    return "link";
}

// Exact: the number reads back to the same double.
std::string Number(double value) { return Printf("%.17g", value); }

// Every field of the choice, named after its option.
void AddChoice(const MarkerChoice& choice, std::map<std::string, std::string>& settings) {
    std::string kinds;
    // The fixed order makes "beat,cut" and "cut,beat" on the command line the same setting,
    // "cut,beat". With no kind wanted the text is empty.
    for (const auto& [wanted, name] :
         {std::pair{choice.cuts, "cut"}, {choice.flashes, "flash"}, {choice.beats, "beat"}})
        if (wanted) kinds += kinds.empty() ? name : std::string(",") + name;
    settings["marker_kinds"] = kinds;
    // The float is widened first, so 0.1 is kept as "0.10000000149011612".
    settings["min_strength"] = Number(choice.minStrength);
    settings["min_gap"] = Number(choice.minGapSeconds);
    settings["every_nth_beat"] = std::to_string(choice.everyNthBeat);
    settings["marker_offset"] = Number(choice.offsetSeconds);
    settings["silence_gate"] = choice.silenceGateDbfs ? Number(*choice.silenceGateDbfs) : "off";
    // Kept as a fraction, because a rate such as 30000/1001 has no exact decimal form.
    settings["fps"] = std::to_string(choice.fps.num) + "/" + std::to_string(choice.fps.den);
}

}  // namespace

OutputChoices OutputChoicesOf(const CommandLine& line) {
    OutputChoices choices;
    choices.plotBeats = line.plotBeats;
    // Any text other than "embed" or "none" counts as link here.
    choices.viewAudio = line.viewAudio == "embed"  ? ViewAudioMode::kEmbed
                        : line.viewAudio == "none" ? ViewAudioMode::kNone
                                                   : ViewAudioMode::kLink;
    choices.viewChoice = ViewChoice(line.markers.choice, line.markers.kindsChosen);
    choices.markerChoice = line.markers.choice;
    return choices;
}

// Only the page and the markers are listed; data, labels and picture are not.
std::vector<PlannedOutput> PlannedOutputsOf(const InputPlan& plan, const OutputChoices& choices) {
    std::vector<PlannedOutput> outputs;
    if (plan.viewFile) {
        PlannedOutput page{*plan.viewFile,
                           {{"output", "page"}, {"audio", AudioName(choices.viewAudio)}}};
        // The page takes viewChoice and the marker files markerChoice; the two can differ when
        // --marker-kinds was not given.
        AddChoice(choices.viewChoice, page.settings);
        outputs.push_back(std::move(page));
    }
    for (const MarkerFile& file : plan.markerFiles) {
        PlannedOutput markers{file.path,
                              {{"output", "markers"}, {"format", MarkerFormatName(file.format)}}};
        AddChoice(choices.markerChoice, markers.settings);
        outputs.push_back(std::move(markers));
    }
    return outputs;
}
