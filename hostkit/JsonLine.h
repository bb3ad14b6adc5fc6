// The JSON line a host prints for one input: the data file's members after the input's name,
// or why the input was not analysed, so that `| jq .tempo` works on every host's output alike.
#pragma once

#include <string>

// One JSON object on one line (with a newline): "input" (the name, every byte that is not
// UTF-8 as U+FFFD), "inputBytes" (the name's bytes in hex, only for a name that is not
// UTF-8), then the members of `dataFileText` in its order.
std::string InputJsonLine(const std::string& input, const std::string& dataFileText);

// The same line with one member after the name instead of the data: "error" and why the
// input failed (without its name), or a note.
std::string InputJsonLine(const std::string& input, const std::string& member,
                          const std::string& text);
