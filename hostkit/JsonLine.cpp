#include "JsonLine.h"

#include <nlohmann/json.hpp>

#include "Utf8Text.h"

namespace {

nlohmann::ordered_json Named(const std::string& input) {
    // Ordered: the input first, then the rest in the order given.
    nlohmann::ordered_json line;
    const std::string text = ReplaceInvalidUtf8(input, "\xEF\xBF\xBD");  // U+FFFD
    line["input"] = text;
    if (text != input) {
        // The path's exact bytes, for a path that is not UTF-8.
        line["inputBytes"] = HexBytes(input);
    }
    return line;
}

}  // namespace

std::string InputJsonLine(const std::string& input, const std::string& dataFileText) {
    const auto data = nlohmann::ordered_json::parse(dataFileText, nullptr, false);
    if (!data.is_object())
        return InputJsonLine(input, "error", "the data file written is not a JSON object");
    nlohmann::ordered_json line = Named(input);
    for (const auto& [name, value] : data.items()) line[name] = value;
    return line.dump() + "\n";
}

std::string InputJsonLine(const std::string& input, const std::string& member,
                          const std::string& text) {
    nlohmann::ordered_json line = Named(input);
    line[member] = text;
    return line.dump() + "\n";
}
