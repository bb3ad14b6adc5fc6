/*
 * Appends JSON values to the caller's string. A float is first turned into its shortest decimal
 * and then written as a double; only a string builds a JSON value on the way.
 */
#include "view/JsonText.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "view/PageText.h"

void AppendJsonDouble(std::string& text, double value) {
    // JSON has no NaN or infinity, and the digit writer below takes finite values only.
    if (!std::isfinite(value)) {
        text += "null";
        return;
    }
    // What the serializer of dump() calls for a number, without a tree around it.
    char digits[64];
    const char* end = nlohmann::detail::to_chars(digits, digits + sizeof digits, value);
    text.append(digits, static_cast<std::size_t>(end - digits));
}

void AppendJsonFloat(std::string& text, float value) {
    AppendJsonDouble(text, ShortestDecimal(value));
}

void AppendJsonInteger(std::string& text, std::int64_t value) {
    // Room for the longest value: INT64_MIN takes 20 characters with its sign.
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    text.append(digits, written.ptr);
}

void AppendJsonString(std::string& text, std::string_view utf8) {
    text += ScriptSafeJson(nlohmann::json(std::string(utf8)).dump());
}
