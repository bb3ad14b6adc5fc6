/*
 * Maps times to frame numbers and frame rates to and from text. Parsing tries the names first,
 * then reduces a fraction and looks it up in the same table, so a parsed rate is always one of the
 * table's pairs and Name finds it again.
 */
#include "markers/FrameRate.h"

#include <charconv>
#include <cmath>
#include <numeric>

namespace {

struct NamedRate {
    const char* name;
    FrameRate rate;
};

constexpr NamedRate kRates[] = {
    {"23.976", {24000, 1001}}, {"24", {24, 1}}, {"25", {25, 1}},          {"29.97", {30000, 1001}},
    {"30", {30, 1}},           {"50", {50, 1}}, {"59.94", {60000, 1001}}, {"60", {60, 1}},
};

// True only if the number fills the text: "25 " and "" fail.
bool ReadWhole(const std::string& text, long long& value) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return !text.empty() && error == std::errc() && stop == end;
}

}  // namespace

int64_t FrameRate::FrameAt(double seconds) const {
    // At 30000/1001, 1.0 s gives 29.97 and so frame 30; halves round away from zero.
    return static_cast<int64_t>(std::llround(seconds * num / den));
}

std::string FrameRate::Name() const {
    for (const NamedRate& named : kRates) {
        if (named.rate == *this) return named.name;
    }
    // Equality compares the stored pair unreduced, so a rate built directly as 50/2 prints as
    // "50/2".
    return std::to_string(num) + "/" + std::to_string(den);
}

const char* AcceptedFrameRates() { return "23.976, 24, 25, 29.97, 30, 50, 59.94, 60"; }

bool ParseFrameRate(const std::string& text, FrameRate& rate, std::string& why) {
    for (const NamedRate& named : kRates) {
        if (text == named.name) {
            rate = named.rate;
            return true;
        }
    }
    const auto slash = text.find('/');
    long long num = 0;
    long long den = 0;
    if (slash != std::string::npos && ReadWhole(text.substr(0, slash), num) &&
        ReadWhole(text.substr(slash + 1), den) && num > 0 && den > 0) {
        // Both parts are above zero here, so the divisor is too. "50/2" has divisor 2 and matches
        // 25/1.
        const long long common = std::gcd(num, den);
        for (const NamedRate& named : kRates) {
            if (num / common == named.rate.num && den / common == named.rate.den) {
                rate = named.rate;
                return true;
            }
        }
    }
    why = "not a frame rate editors use: " + text + " (give one of " + AcceptedFrameRates() +
          ", or a fraction such as 30000/1001)";
    return false;
}
