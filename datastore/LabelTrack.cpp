#include "datastore/LabelTrack.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "datastore/SeriesFault.h"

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

// The series' labels, or (adding none) the reason it cannot be written.
std::string CollectLabels(const char* kind, const char* name, const TimedSeries& series,
                          std::vector<Label>& labels) {
    std::string fault = SeriesFault(name, series);
    if (!fault.empty()) return fault;
    for (std::size_t i = 0; i < series.time.size(); ++i) {
        labels.push_back({series.time[i], series.value[i], kind});
    }
    return {};
}

}  // namespace

FileStatus FormatLabelTrack(const TimedSeries& cutHints, const TimedSeries& flashHints,
                            std::string& text) {
    std::vector<Label> labels;
    for (const std::string& reason : {CollectLabels("cut", "cutHints", cutHints, labels),
                                      CollectLabels("flash", "flashHints", flashHints, labels)}) {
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
