/*
 * Turns marker kinds into names, colours and display text through tables indexed by the enum's
 * value, so each table must keep the order of MarkerKind.
 */
#include "markers/Marker.h"

#include <charconv>

namespace {

constexpr const char* kKindNames[] = {"cut", "flash", "beat"};
constexpr const char* kColourNames[] = {"RED", "YELLOW", "GREEN"};
constexpr const char* kColourHex[] = {"#ff0000", "#ffff00", "#00ff00"};

}  // namespace

const char* MarkerKindName(MarkerKind kind) { return kKindNames[static_cast<int>(kind)]; }

const char* MarkerColourName(MarkerKind kind) { return kColourNames[static_cast<int>(kind)]; }

const char* MarkerColourHex(MarkerKind kind) { return kColourHex[static_cast<int>(kind)]; }

bool MarkerKindFromName(const std::string& name, MarkerKind& kind) {
    for (const MarkerKind candidate : {MarkerKind::cut, MarkerKind::flash, MarkerKind::beat}) {
        if (name == MarkerKindName(candidate)) {
            kind = candidate;
            return true;
        }
    }
    // On an unknown name `kind` keeps the value it had.
    return false;
}

std::string MarkerText(MarkerKind kind, float strength) {
    char digits[32];
    // to_chars ignores the locale, so the decimal sign is always a point, and it writes no
    // terminating null; the string therefore ends at printed.ptr.
    const auto printed = std::to_chars(digits, digits + sizeof digits,
                                       static_cast<double>(strength), std::chars_format::fixed, 2);
    return std::string(MarkerKindName(kind)) + ' ' + std::string(digits, printed.ptr);
}
