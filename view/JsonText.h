// JSON text written straight into a string, byte for byte as nlohmann::json's dump() writes
// the same values, for the page's data block: numbers without building a tree first, strings
// escaped so that they are safe inside a <script> element (ScriptSafeJson).
//
//   std::string text = "[";
//   AppendJsonFloat(text, 0.52f);  // 0.52, as dump() writes ShortestDecimal(0.52f)
//   text += ']';
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The double as dump() writes it: its digits by nlohmann's own Grisu2, which now and then
// gives more than the shortest ("0.8811445999999999"); "null" for NaN and the infinities.
void AppendJsonDouble(std::string& text, double value);

// The float as dump() writes the double ShortestDecimal(value).
void AppendJsonFloat(std::string& text, float value);

void AppendJsonInteger(std::string& text, std::int64_t value);

// The string as dump() writes it (quoted, escaped; it throws for bytes that are not UTF-8),
// then '<', '>', '&', U+2028 and U+2029 as \u escapes (ScriptSafeJson).
void AppendJsonString(std::string& text, std::string_view utf8);
