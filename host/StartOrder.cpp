/*
 * Estimates the playing time of each input and sorts indices by it, leaving the plans themselves
 * where they are. The start order and the report order both end in the same stable partition, so
 * the streams come last in each without disturbing the order among the others.
 */
#include "StartOrder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <limits>
#include <numeric>

#include "WavFileReader.h"

namespace {

// Bytes per second of audio the size estimate assumes: about 192 kbit/s for the lossy
// formats, and a typical lossless compression of CD audio for the lossless ones.
double BytesPerSecond(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    // Lower-cased so that ".FLAC" matches ".flac"; the unsigned char parameter matters because
    // tolower is undefined for negative values other than EOF.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".flac" || extension == ".wv" || extension == ".ape") return 90000.0;
    if (extension == ".wav" || extension == ".aif" || extension == ".aiff") return 176400.0;
    // Any other extension, or none, counts as lossy: 2,400,000 bytes are taken for 100 seconds.
    return 24000.0;
}

constexpr double kDemoSeconds = 30.0;

}  // namespace

double ExpectedSeconds(const InputPlan& plan) {
    // Infinity sorts ahead of every finite estimate, and two infinities compare equal, so unknown
    // inputs keep their given order among themselves.
    constexpr double kUnknown = std::numeric_limits<double>::infinity();
    if (plan.demo) return kDemoSeconds;
    if (plan.input == "-") return kUnknown;
    if (auto wav = OpenPlainWav(plan.input)) return wav->Origin().durationSeconds;
    std::error_code error;
    const auto size = std::filesystem::file_size(plan.input, error);
    if (error) return kUnknown;
    return static_cast<double>(size) / BytesPerSecond(plan.input);
}

bool IsStreamInput(const InputPlan& plan) {
    if (plan.demo || plan.input == "-") return false;
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file is no stream. A path that cannot be
    // examined is none either and keeps its place among the files.
    return stat(plan.input.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

namespace {

// The stream inputs moved behind the others, each part keeping its order.
std::vector<size_t> StreamsLast(const std::vector<InputPlan>& plans, std::vector<size_t> order) {
    // Flags are indexed by plan, not by position in `order`, so the lookup holds however `order`
    // was sorted before.
    std::vector<char> stream(plans.size());
    std::transform(plans.begin(), plans.end(), stream.begin(), IsStreamInput);
    std::stable_partition(order.begin(), order.end(), [&](size_t i) { return !stream[i]; });
    return order;
}

}  // namespace

std::vector<size_t> LongestFirst(const std::vector<InputPlan>& plans) {
    std::vector<double> seconds(plans.size());
    std::transform(plans.begin(), plans.end(), seconds.begin(), ExpectedSeconds);
    std::vector<size_t> order(plans.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // Estimates of 30, 200 and 200 seconds give the order 1, 2, 0: the strict comparison leaves
    // equals alone and the stable sort keeps them in sequence.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return seconds[a] > seconds[b]; });
    return StreamsLast(plans, std::move(order));
}

std::vector<size_t> ReportOrder(const std::vector<InputPlan>& plans) {
    std::vector<size_t> order(plans.size());
    std::iota(order.begin(), order.end(), size_t{0});
    return StreamsLast(plans, std::move(order));
}
