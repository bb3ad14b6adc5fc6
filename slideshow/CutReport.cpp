/*
 * Turns a finished show and a few facts about its song into one line of JSON text. Shots and
 * flashes are walked in their stored order, with frame numbers converted to seconds by the show's
 * own rate.
 */
#include "CutReport.h"

#include <nlohmann/json.hpp>

std::string CutReportLine(const ShowDescription& show, const CutReportFacts& facts) {
    using nlohmann::ordered_json;
    // ordered_json writes the keys in the order they are assigned below; plain json would sort
    // them.
    ordered_json report;
    report["song"] = show.song.string();
    report["rate"] = std::to_string(show.rate.num) + "/" + std::to_string(show.rate.den);
    report["frames"] = show.totalFrames;
    report["seconds"] = facts.songSeconds;
    report["tempo"] = facts.tempo;
    report["beatSeconds"] = facts.beatSeconds;
    report["minShotFrames"] = facts.minShotFrames;
    report["maxShotFrames"] = facts.maxShotFrames;
    // Made an array at once, so a show without shots gives [] and not null.
    ordered_json shots = ordered_json::array();
    for (const Shot& shot : show.shots) {
        ordered_json entry;
        entry["frame"] = shot.firstFrame;
        entry["frames"] = shot.frames;
        entry["time"] = show.rate.SecondsAt(shot.firstFrame);
        entry["strength"] = shot.cutStrength;
        // shot.picture must be an index that show.pictures holds.
        const Picture& picture = show.pictures[shot.picture];
        entry["picture"] = picture.path.string();
        if (picture.clip) entry["clipFrame"] = shot.clipFirstFrame;
        shots.push_back(std::move(entry));
    }
    report["shots"] = std::move(shots);
    ordered_json flashes = ordered_json::array();
    for (const Flash& flash : show.flashes) {
        ordered_json entry;
        entry["frame"] = flash.firstFrame;
        entry["frames"] = flash.frames;
        entry["time"] = show.rate.SecondsAt(flash.firstFrame);
        entry["strength"] = flash.strength;
        entry["opacity"] = flash.opacity;
        flashes.push_back(std::move(entry));
    }
    report["flashes"] = std::move(flashes);
    // An indent of -1 keeps everything on one line.
    return report.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}
