#include "datastore/LabelTrack.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace {

struct Label {
    float time;
    float strength;
    const char* kind;
};

// Plain decimal notation, independent of the locale (a label file always uses a decimal
// point). Times are written with the fewest digits that read back as the same float, so the
// labels sit exactly at the data file's times.
void AppendTime(std::string& text, float time) {
    char buffer[64];
    const auto printed =
        std::to_chars(buffer, buffer + sizeof buffer, time, std::chars_format::fixed);
    text.append(buffer, printed.ptr);
}

void AppendFixed(std::string& text, float value, int decimals) {
    char buffer[64];
    const auto printed = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                       std::chars_format::fixed, decimals);
    text.append(buffer, printed.ptr);
}

std::string CollectLabels(const char* kind, const TimedSeries& series, std::vector<Label>& labels) {
    if (series.time.size() != series.value.size()) {
        return std::string(kind) + " hints have " + std::to_string(series.time.size()) +
               " times but " + std::to_string(series.value.size()) + " values";
    }
    for (std::size_t i = 0; i < series.time.size(); ++i) {
        if (!std::isfinite(series.time[i]) || !std::isfinite(series.value[i])) {
            return std::string(kind) + " hint " + std::to_string(i) + " is not finite";
        }
        labels.push_back({series.time[i], series.value[i], kind});
    }
    return {};
}

}  // namespace

FileStatus FormatLabelTrack(const TimedSeries& cutHints, const TimedSeries& flashHints,
                            std::string& text) {
    std::vector<Label> labels;
    for (const std::string& reason :
         {CollectLabels("cut", cutHints, labels), CollectLabels("flash", flashHints, labels)}) {
        if (!reason.empty()) {
            return FileStatus::Failure(HRESULT_FROM_WIN32(ERROR_INVALID_DATA), reason);
        }
    }
    std::stable_sort(labels.begin(), labels.end(),
                     [](const Label& a, const Label& b) { return a.time < b.time; });

    std::string lines;
    for (const Label& label : labels) {
        AppendTime(lines, label.time);
        lines += '\t';
        AppendTime(lines, label.time);
        lines += '\t';
        lines += label.kind;
        lines += ' ';
        AppendFixed(lines, label.strength, 2);
        lines += '\n';
    }
    text = std::move(lines);
    return FileStatus::Success();
}
