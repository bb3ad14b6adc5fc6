#include "markers/MarkerChoice.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace {

// A day: the longest span a timecode label "HH:MM:SS:FF" stays unique in.
constexpr double kLongestTimeline = 86400.0;  // seconds
// The closing hint is appended at the song's duration itself; float rounding of the time.
constexpr double kSongEndTolerance = 0.001;  // seconds

int KindOrder(MarkerKind kind) { return static_cast<int>(kind); }

// Stronger first; at equal strength the earlier, then cut before flash before beat.
bool Stronger(const Marker& a, const Marker& b) {
    if (a.strength != b.strength) return a.strength > b.strength;
    if (a.time != b.time) return a.time < b.time;
    return KindOrder(a.kind) < KindOrder(b.kind);
}

void AddHints(MarkerKind kind, std::span<const float> times, std::span<const float> strengths,
              std::vector<Marker>& markers) {
    const size_t count = std::min(times.size(), strengths.size());
    for (size_t i = 0; i < count; ++i) markers.push_back({times[i], kind, strengths[i], {}});
}

// Of markers closer than `gap`, the stronger stays: the strongest are placed first and a
// marker is dropped when one already placed lies within the gap.
std::vector<Marker> KeepApart(std::vector<Marker> markers, double gap) {
    if (gap <= 0) return markers;
    std::sort(markers.begin(), markers.end(), Stronger);
    std::set<double> placed;
    std::vector<Marker> kept;
    for (Marker& marker : markers) {
        const auto next = placed.lower_bound(marker.time);
        if (next != placed.end() && *next - marker.time < gap) continue;
        if (next != placed.begin() && marker.time - *std::prev(next) < gap) continue;
        placed.insert(marker.time);
        kept.push_back(std::move(marker));
    }
    return kept;
}

}  // namespace

std::vector<Marker> ChooseMarkers(const MarkerHints& hints, const MarkerChoice& choice) {
    std::vector<Marker> cuts;
    std::vector<Marker> flashes;
    std::vector<Marker> beats;
    if (choice.cuts) {
        AddHints(MarkerKind::cut, hints.cutTimes, hints.cutStrengths, cuts);
        if (!cuts.empty() && cuts.back().time >= hints.songSeconds - kSongEndTolerance)
            cuts.pop_back();
    }
    if (choice.flashes)
        AddHints(MarkerKind::flash, hints.flashTimes, hints.flashStrengths, flashes);
    if (choice.beats && hints.grid != nullptr) {
        const size_t step = static_cast<size_t>(std::max(choice.everyNthBeat, 1));
        for (size_t i = 0; i < hints.grid->beats.size(); i += step) {
            const GridBeat& beat = hints.grid->beats[i];
            beats.push_back({beat.time, MarkerKind::beat, beat.confidence, {}});
        }
    }

    std::vector<Marker> chosen;
    for (std::vector<Marker>* kind : {&cuts, &flashes, &beats}) {
        std::erase_if(*kind, [&](const Marker& marker) {
            if (!std::isfinite(marker.time) || !(marker.strength >= choice.minStrength))
                return true;
            return hints.level != nullptr && choice.silenceGateDbfs &&
                   hints.level->LevelDbfs(marker.time) < *choice.silenceGateDbfs;
        });
        for (Marker& marker : KeepApart(std::move(*kind), choice.minGapSeconds)) {
            marker.time += choice.offsetSeconds;
            if (marker.time < 0 || marker.time >= kLongestTimeline) continue;
            chosen.push_back(std::move(marker));
        }
    }

    // One marker per frame, the stronger.
    std::map<int64_t, Marker> byFrame;
    for (Marker& marker : chosen) {
        const int64_t frame = choice.fps.FrameAt(marker.time);
        const auto [place, added] = byFrame.try_emplace(frame, marker);
        if (!added && Stronger(marker, place->second)) place->second = std::move(marker);
    }
    std::vector<Marker> markers;
    markers.reserve(byFrame.size());
    for (auto& [frame, marker] : byFrame) {
        marker.text = MarkerText(marker.kind, marker.strength);
        markers.push_back(std::move(marker));
    }
    return markers;
}
