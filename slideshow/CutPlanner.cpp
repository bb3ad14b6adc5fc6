#include "CutPlanner.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// A beat adds this share of its confidence to a frame's score: enough to decide between
// hints of about equal strength and to place cuts where there is no hint, not enough to
// outweigh a clearly stronger hint off the beat.
constexpr double kBeatBonus = 0.3;
// What a shot pays for missing its target length: this much times the squared relative
// miss, so that a shot half again as long as the loudness asks costs as much as a quarter
// of a full-strength hint.
constexpr double kPaceWeight = 1.0;

constexpr double kUnreachable = -std::numeric_limits<double>::infinity();

struct FrameScores {
    std::vector<double> hint;   // the strongest hint on each frame
    std::vector<double> score;  // that, with the beat's bonus
};

FrameScores ScoreFrames(const CutPlanInput& input) {
    std::vector<double> hint(size_t(input.totalFrames + 1), 0.0);
    std::vector<double> beat(size_t(input.totalFrames + 1), 0.0);
    auto place = [&](const std::vector<TimedValue>& points, std::vector<double>& into) {
        for (const TimedValue& point : points) {
            const int64_t frame = input.rate.FrameAt(point.time);
            if (frame <= 0 || frame >= input.totalFrames) continue;
            into[size_t(frame)] = std::max(into[size_t(frame)], point.value);
        }
    };
    place(input.hints, hint);
    place(input.beats, beat);
    std::vector<double> score(hint.size());
    for (size_t f = 0; f < hint.size(); ++f) score[f] = hint[f] + kBeatBonus * beat[f];
    return {std::move(hint), std::move(score)};
}

// The length each frame's loudness asks of a shot around it, in frames.
std::vector<double> TargetLengths(const CutPlanInput& input) {
    std::vector<double> target(size_t(input.totalFrames + 1));
    const double span = double(input.maxFrames - input.minFrames);
    for (size_t f = 0; f < target.size(); ++f) {
        const double loudness =
            std::clamp(LoudnessAt(input.loudness, input.rate.SecondsAt(int64_t(f))), 0.0, 1.0);
        target[f] = double(input.maxFrames) - span * loudness;
    }
    return target;
}

Shot SingleShot(int64_t frames) {
    Shot shot;
    shot.frames = frames;
    return shot;
}

}  // namespace

double LoudnessAt(const std::vector<TimedValue>& curve, double seconds) {
    if (curve.empty()) return 0.5;
    if (seconds <= curve.front().time) return curve.front().value;
    if (seconds >= curve.back().time) return curve.back().value;
    const auto after =
        std::upper_bound(curve.begin(), curve.end(), seconds,
                         [](double t, const TimedValue& point) { return t < point.time; });
    const TimedValue& b = *after;
    const TimedValue& a = *(after - 1);
    if (b.time <= a.time) return b.value;
    return a.value + (b.value - a.value) * (seconds - a.time) / (b.time - a.time);
}

std::vector<Shot> PlanCuts(const CutPlanInput& input) {
    const int64_t n = input.totalFrames;
    if (n <= 0) return {};
    const int64_t minLength = std::max<int64_t>(1, input.minFrames);
    const int64_t maxLength = std::max(minLength, input.maxFrames);
    if (n < 2 * minLength) return {SingleShot(n)};

    const FrameScores frames = ScoreFrames(input);
    const std::vector<double>& score = frames.score;
    const std::vector<double> target = TargetLengths(input);
    auto cost = [&](int64_t from, int64_t to) {
        const double want = target[size_t((from + to) / 2)];
        const double miss = (double(to - from) - want) / want;
        return kPaceWeight * miss * miss;
    };

    // best[f]: the best plan of shots covering [0, f); from[f]: where its last shot starts.
    std::vector<double> best(size_t(n + 1), kUnreachable);
    std::vector<int64_t> from(size_t(n + 1), -1);
    best[0] = 0;
    for (int64_t f = minLength; f <= n; ++f) {
        const double gain = f == n ? 0.0 : score[size_t(f)];
        for (int64_t start = std::max<int64_t>(0, f - maxLength); start <= f - minLength; ++start) {
            if (best[size_t(start)] == kUnreachable) continue;
            const double value = best[size_t(start)] + gain - cost(start, f);
            if (value > best[size_t(f)]) {
                best[size_t(f)] = value;
                from[size_t(f)] = start;
            }
        }
    }
    if (best[size_t(n)] == kUnreachable) {
        // No sum of allowed lengths makes n: the last shot is the shorter one.
        for (int64_t start = n - 1; start > std::max<int64_t>(0, n - maxLength); --start) {
            if (best[size_t(start)] == kUnreachable) continue;
            const double value = best[size_t(start)] - cost(start, n);
            if (value > best[size_t(n)]) {
                best[size_t(n)] = value;
                from[size_t(n)] = start;
            }
        }
        if (best[size_t(n)] == kUnreachable) return {SingleShot(n)};
    }

    std::vector<Shot> shots;
    for (int64_t end = n; end > 0; end = from[size_t(end)]) {
        const int64_t start = from[size_t(end)];
        Shot shot;
        shot.firstFrame = start;
        shot.frames = end - start;
        shot.cutStrength = frames.hint[size_t(start)];
        shots.push_back(shot);
    }
    std::reverse(shots.begin(), shots.end());
    return shots;
}
