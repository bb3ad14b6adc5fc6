/*
 * Turns the text of a data file into a MusicAnalysisData and refuses whatever departs from the
 * expected shape. ParseDataFile parses the JSON and hands the root to ReadData, which checks
 * format and version, then the set of members, then reads the values through the small helpers. A
 * helper that meets a problem throws Refusal, which ParseDataFile turns into its error text and a
 * false result. The `where` strings handed down build the place named in that text, such as
 * "cutHints.time[3]".
 */
#include <cmath>
#include <initializer_list>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "datastore/DataFileFormat.h"
#include "datastore/SeriesFault.h"

namespace {

using Json = nlohmann::json;

// Why a file is refused; thrown inside the reader only and turned into its error text.
struct Refusal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// `where` is a prefix that brings its own dot: "sampleRange." with "min" gives "missing member
// sampleRange.min". The returned reference points into the object, so it is good only while the
// parsed root lives.
const Json& Member(const Json& object, const char* name, const std::string& where) {
    const auto found = object.find(name);
    if (found == object.end()) throw Refusal("missing member " + where + name);
    return *found;
}

// Refuses members outside the list but not absent ones, which Member reports when they are read.
// The two together hold an object to exactly the listed members.
void RequireObjectWith(const Json& object, std::initializer_list<const char*> names,
                       const std::string& where) {
    if (!object.is_object()) throw Refusal(where + " is not an object");
    for (const auto& item : object.items()) {
        bool known = false;
        for (const char* name : names) known = known || item.key() == name;
        if (!known) throw Refusal("unexpected member " + where + item.key());
    }
}

double ReadNumber(const Json& number, const std::string& where) {
    if (!number.is_number()) throw Refusal(where + " is not a number");
    const double value = number.get<double>();
    if (!std::isfinite(value)) throw Refusal(where + " is not finite");
    return value;
}

float ReadFloat(const Json& number, const std::string& where) {
    const double value = ReadNumber(number, where);
    // Halfway between FLT_MAX and the next power of two: from there on it rounds to infinity.
    constexpr double kFloatOverflow = 0x1.ffffffp+127;
    // Checked before the cast, while the value is still a double: 3.4028235e38 passes and becomes
    // FLT_MAX, 3.4028236e38 is refused instead of turning into infinity.
    if (std::fabs(value) >= kFloatOverflow) throw Refusal(where + " is out of the float range");
    return static_cast<float>(value);
}

int16_t ReadSample(const Json& number, const std::string& where) {
    // A number written with a fraction or exponent, even 3.0, is held as floating point and is
    // refused here.
    if (!number.is_number_integer()) throw Refusal(where + " is not an integer");
    // Large unsigned numbers are capped before the cast. Without the cap 18446744073709551615
    // would become -1 and pass the range check below; capped, it stays far above 32767 and is
    // refused.
    const int64_t value = number.is_number_unsigned()
                              ? static_cast<int64_t>(std::min<uint64_t>(
                                    number.get<uint64_t>(), std::numeric_limits<int64_t>::max()))
                              : number.get<int64_t>();
    if (value < std::numeric_limits<int16_t>::min() ||
        value > std::numeric_limits<int16_t>::max()) {
        throw Refusal(where + " is out of the 16-bit sample range");
    }
    return static_cast<int16_t>(value);
}

std::vector<float> ReadFloatArray(const Json& array, const std::string& where) {
    if (!array.is_array()) throw Refusal(where + " is not an array");
    std::vector<float> values;
    values.reserve(array.size());
    for (std::size_t i = 0; i < array.size(); ++i) {
        values.push_back(ReadFloat(array[i], where + "[" + std::to_string(i) + "]"));
    }
    return values;
}

TimedSeries ReadSeries(const Json& object, const std::string& name) {
    RequireObjectWith(object, {"time", "value"}, name + ".");
    TimedSeries series;
    series.time = ReadFloatArray(Member(object, "time", name + "."), name + ".time");
    series.value = ReadFloatArray(Member(object, "value", name + "."), name + ".value");
    // The writer applies the same SeriesFault before saving, so both sides hold a series to one
    // rule. An empty string means no fault was found.
    const std::string fault = SeriesFault(name, series);
    if (!fault.empty()) throw Refusal(fault);
    return series;
}

// Runs before the member check in ReadData, so a file of another version is refused for its
// version and not for some member that this reader does not know.
void RequireFormatAndVersion(const Json& root) {
    if (!root.is_object()) throw Refusal("not an MMDF file: the top level is not an object");
    const Json& format = Member(root, "format", "");
    if (!format.is_string() || format.get<std::string>() != kDataFileFormatName) {
        throw Refusal("not an MMDF file: format is " + format.dump());
    }
    const Json& version = Member(root, "version", "");
    if (!version.is_number_integer() || version.get<int64_t>() != kMMDFVersion) {
        throw Refusal("MMDF version " + version.dump() + " is not supported (this reader reads " +
                      std::to_string(kMMDFVersion) + ")");
    }
}

// Builds the record in a local variable. Any refusal leaves by exception, so a half-filled record
// never reaches the caller.
MusicAnalysisData ReadData(const Json& root) {
    RequireFormatAndVersion(root);
    RequireObjectWith(root,
                      {"format", "version", "tempo", "cutHints", "flashHints", "loudness",
                       "sampleRange", "packetStatistics"},
                      "");
    MusicAnalysisData data;
    data.tempo = ReadFloat(Member(root, "tempo", ""), "tempo");
    data.cutHints = ReadSeries(Member(root, "cutHints", ""), "cutHints");
    data.flashHints = ReadSeries(Member(root, "flashHints", ""), "flashHints");
    data.loudness = ReadSeries(Member(root, "loudness", ""), "loudness");

    const Json& range = Member(root, "sampleRange", "");
    RequireObjectWith(range, {"min", "max"}, "sampleRange.");
    data.sampleMin = ReadSample(Member(range, "min", "sampleRange."), "sampleRange.min");
    data.sampleMax = ReadSample(Member(range, "max", "sampleRange."), "sampleRange.max");

    const Json& stats = Member(root, "packetStatistics", "");
    RequireObjectWith(stats, {"meanPacketMean", "meanPacketVar"}, "packetStatistics.");
    data.meanPacketMean = ReadNumber(Member(stats, "meanPacketMean", "packetStatistics."),
                                     "packetStatistics.meanPacketMean");
    data.meanPacketVar = ReadNumber(Member(stats, "meanPacketVar", "packetStatistics."),
                                    "packetStatistics.meanPacketVar");
    return data;
}

}  // namespace

// Only JSON errors and refusals are caught here. Others, such as std::bad_alloc, pass through to
// the caller, and LoadText turns them into an error text.
bool ParseDataFile(const std::string& text, MusicAnalysisData& data, std::string& error) {
    Json root;
    try {
        root = Json::parse(text);
    } catch (const Json::parse_error& e) {
        error = std::string("not JSON or truncated: ") + e.what();
        return false;
    } catch (const Json::exception& e) {
        // The parser also throws out_of_range, for a number beyond a double's range.
        error = std::string("not readable JSON: ") + e.what();
        return false;
    }
    try {
        // The assignment happens only once ReadData has returned, so a refused file leaves the
        // caller's data as it was.
        data = ReadData(root);
        return true;
    } catch (const Refusal& e) {
        error = e.what();
    } catch (const Json::exception& e) {
        error = e.what();
    }
    return false;
}
