// The page's data block is written straight as text; these hold it to what nlohmann's tree
// gave byte for byte: each number form over awkward values, and whole blocks against a tree
// built as the page used to build it.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>

#include "hostkit/Utf8Text.h"
#include "view/JsonText.h"
#include "view/PageText.h"
#include "view/ViewPage.h"

namespace {

using Json = nlohmann::ordered_json;

// The double a float went into the tree as: its shortest decimal read back by strtod.
double TreeDecimal(float value) {
    // to_chars writes no terminator, so the '\0' that strtod needs goes where the returned end
    // pointer stands. The shortest form of a float, sign and exponent included, is well under 32
    // characters.
    char text[32];
    *std::to_chars(text, text + sizeof text, value).ptr = '\0';
    // Infinities and NaNs come through as well: to_chars spells them as words that strtod reads
    // back, and the tree then dumps them as null.
    return std::strtod(text, nullptr);
}

// How the tree wrote a float.
std::string TreeFloat(float value) { return Json(TreeDecimal(value)).dump(); }

std::string Written(void (*append)(std::string&, float), float value) {
    // An append function that overwrote the string would lose its first real character to the
    // substr below, and the comparison would fail.
    std::string text = "x";  // appended to, never replaced
    append(text, value);
    return text.substr(1);
}

TEST(ViewPageData, FloatsAreWrittenAsTheTreeWroteThem) {
    constexpr float kMin = std::numeric_limits<float>::min();
    constexpr float kMax = std::numeric_limits<float>::max();
    constexpr float kDenormal = std::numeric_limits<float>::denorm_min();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const struct {
        float value;
        const char* text;  // what the tree wrote, checked as well
    } cases[] = {
        {0.0f, "0.0"},
        {-0.0f, "-0.0"},
        {1.0f, "1.0"},
        {-1.0f, "-1.0"},
        {120.0f, "120.0"},
        {119.7f, "119.7"},
        {0.52f, "0.52"},
        {0.1f, "0.1"},
        {0.92307526f, "0.92307526"},
        {0.8811446f, "0.8811445999999999"},  // Grisu2's digits of the double, kept as they were
        {1e-4f, "0.0001"},
        {1.5e-4f, "0.00015"},
        {1e-5f, "1e-05"},
        {-1.25e-5f, "-1.25e-05"},
        {1e15f, "1e+15"},
        {123456789.0f, "123456792.0"},
        {1e16f, "1e+16"},
        {1e20f, "1e+20"},
        {3e38f, "3e+38"},
        {kMax, "3.4028235e+38"},
        {kMin, "1.1754944e-38"},
        {kDenormal, "1e-45"},
        {-kDenormal, "-1e-45"},
        {3 * kDenormal, "4e-45"},
        {std::bit_cast<float>(0x007FFFFFu), "1.1754942e-38"},  // the largest denormal
        {16777216.0f, "16777216.0"},
        {16777217.0f, "16777216.0"},
        {-200.0f, "-200.0"},
        {299.99f, "299.99"},
        {kInf, "null"},
        {-kInf, "null"},
        {std::numeric_limits<float>::quiet_NaN(), "null"},
        {-std::numeric_limits<float>::quiet_NaN(), "null"},
        {std::bit_cast<float>(0x7F800001u), "null"},  // a signalling NaN
    };
    // The literal is held against both sides. This pins the tree helper first, since the loops
    // further down only compare the writer with that helper.
    for (const auto& c : cases) {
        EXPECT_EQ(TreeFloat(c.value), c.text) << c.text;
        EXPECT_EQ(Written(AppendJsonFloat, c.value), c.text) << c.text;
    }
    // Every power of two, and a spread of values between, of either sign.
    for (int power = -149; power <= 127; ++power) {
        // At power 127 the scale 1.9999999f, which is 2 - 2^-23 as a float, gives exactly the
        // largest float, so nothing here overflows. At -149 ldexp rounds to a whole multiple of
        // the smallest denormal.
        for (const float scale : {1.0f, 1.1f, 1.5f, 1.9999999f, -1.0f, -1.3f}) {
            const float value = std::ldexp(scale, power);
            EXPECT_EQ(Written(AppendJsonFloat, value), TreeFloat(value)) << value;
        }
    }
    // Every thousandth of a second of a ten-minute song, as hint times are.
    for (int ms = 0; ms <= 600000; ms += 7) {
        // The step of 7 ms shares no factor with 1000, so the loop meets every millisecond
        // remainder while trying only some 85,000 values.
        const float value = static_cast<float>(ms) / 1000.0f;
        // ASSERT stops at the first mismatch, where EXPECT could print tens of thousands of them.
        ASSERT_EQ(Written(AppendJsonFloat, value), TreeFloat(value)) << value;
    }
}

// All the values go into one string, so each call after the first also has to leave the text
// before it alone.
TEST(ViewPageData, IntegersDoublesAndStrings) {
    std::string text;
    AppendJsonInteger(text, -1000);
    text += ',';
    AppendJsonInteger(text, 0);
    text += ',';
    AppendJsonDouble(text, 30.0);
    text += ',';
    // Rounded to millionths as beat times are: 1.2345675 becomes 1.234568.
    AppendJsonDouble(text, std::round(1.2345675 * 1e6) / 1e6);
    text += ',';
    AppendJsonDouble(text, std::nan(""));
    text += ',';
    // The quote, backslash, newline and control byte need escapes for JSON itself. The angle
    // brackets, ampersand and U+2028 are legal JSON but are escaped for the script element around
    // it.
    AppendJsonString(text, "a\"b\\c\n\x01</script>&\xE2\x80\xA8");
    EXPECT_EQ(text,
              "-1000,0,30.0,1.234568,null,"
              R"("a\"b\\c\n\u0001\u003c/script\u003e\u0026\u2028")");
}

// The block as the page built it before: an ordered tree, dumped, made safe as a whole.
std::string TreeBlock(const ViewSong& song) {
    // dump() throws on bytes that are not UTF-8, so outside text has its bad bytes replaced by
    // U+FFFD before it enters the tree.
    const auto text = [](const std::string& bytes) {
        return ReplaceInvalidUtf8(bytes, "\xEF\xBF\xBD");
    };
    Json kinds = Json::object();
    for (const char* kind : {"cuts", "flashes", "beats"})
        kinds[kind] = {{"times", Json::array()}, {"strengths", Json::array()}};
    // Markers are split by kind but stay in the song's order within each kind; nothing is sorted
    // here.
    for (const Marker& marker : song.markers) {
        Json& series = kinds[marker.kind == MarkerKind::cut     ? "cuts"
                             : marker.kind == MarkerKind::flash ? "flashes"
                                                                : "beats"];
        // Beat times stay doubles rounded to microseconds, so 0.97523456789 is written 0.975235.
        // Cut and flash times are narrowed to float first and take the float's shortest decimal.
        series["times"].push_back(marker.kind == MarkerKind::beat
                                      ? std::round(marker.time * 1e6) / 1e6
                                      : TreeDecimal(static_cast<float>(marker.time)));
        series["strengths"].push_back(TreeDecimal(marker.strength));
    }
    Json loudness = {{"times", Json::array()}, {"values", Json::array()}};
    const TimedSeries& curve = song.data.loudness;
    // Times and values may differ in length; only whole pairs are written.
    for (std::size_t i = 0; i < std::min(curve.time.size(), curve.value.size()); ++i) {
        loudness["times"].push_back(TreeDecimal(curve.time[i]));
        loudness["values"].push_back(TreeDecimal(curve.value[i]));
    }
    Json audio;
    if (song.audio.kind == ViewAudio::Kind::kLink) {
        audio["kind"] = "link";
        audio["src"] = text(song.audio.link);
    } else if (song.audio.kind == ViewAudio::Kind::kEmbedded) {
        audio["kind"] = "embedded";
        audio["mime"] = song.audio.mimeType;
        // Only the size goes into this block, not the bytes.
        audio["bytes"] = song.audio.bytes.size();
    } else {
        audio["kind"] = "none";
    }
    audio["note"] = text(song.audio.note);
    Json peaks = {{"scale", kViewPeakScale}, {"max", Json::array()}, {"min", Json::array()}};
    for (const ViewPeak& peak : song.peaks) {
        peaks["max"].push_back(peak.max);
        peaks["min"].push_back(peak.min);
    }
    // An ordered tree dumps its keys in the order they were first assigned, so moving any of these
    // lines changes the expected text.
    Json data;
    data["fileName"] = text(song.fileName);
    data["duration"] = song.durationSeconds;
    data["tempo"] = TreeDecimal(song.data.tempo);
    // Counted from the data's own series, not from the markers, so thinning the markers leaves
    // these numbers alone.
    data["counts"] = {{"cutHints", song.data.cutHints.time.size()},
                      {"flashHints", song.data.flashHints.time.size()},
                      {"loudnessPoints", song.data.loudness.time.size()}};
    data["cuts"] = kinds["cuts"];
    data["flashes"] = kinds["flashes"];
    data["beats"] = kinds["beats"];
    data["loudness"] = loudness;
    data["audio"] = audio;
    data["peaks"] = peaks;
    // Escaping runs over the whole dumped text, so it covers every string in the block at once.
    return ScriptSafeJson(data.dump());
}

TEST(ViewPageData, BlocksAreWhatTheTreeDumped) {
    ViewSong full;
    full.fileName = "dir/</script> & \"caf\xE9\".mp3\n";
    full.durationSeconds = 187.30666666666667;
    full.data.tempo = 123.046875f;
    full.data.cutHints = {{0.0f, 0.25f, 187.3f}, {1.0f, 0.5f, 1.0f}};
    full.data.flashHints = {{1e-5f}, {0.75f}};
    // Four times but three values: three points are written, while the count of loudness points is
    // still 4.
    full.data.loudness = {{0.0f, 0.5f, 1.0f, 1.5f}, {-200.0f, 0.8811446f, -0.0f}};
    full.markers = {{0.0, MarkerKind::beat, 0.0f, ""},
                    {0.25f, MarkerKind::cut, 0.5f, ""},
                    {1e-5, MarkerKind::flash, 0.75f, ""},
                    {0.4876, MarkerKind::beat, 1.0f, ""},
                    {0.97523456789, MarkerKind::beat, 0.333f, ""},
                    {1e20, MarkerKind::cut, 1e-7f, ""}};
    full.peaks = {{-1000, 1000}, {0, 0}, {-1, 32}, {-999, 7}};
    full.audio.kind = ViewAudio::Kind::kLink;
    full.audio.link = "../music/a%20b.mp3";
    full.audio.note = "linked (\xE2\x80\xA9 ../music/a b.mp3)";

    ViewSong embedded = full;
    embedded.audio = {ViewAudio::Kind::kEmbedded, "", "audio/mpeg", std::string(1234, 'x'),
                      "embedded (audio/mpeg, 1 kB)"};
    // A default song checks that empty series still appear as empty arrays and not as missing
    // keys.
    ViewSong none;  // nothing at all
    none.audio.note = "no audio";
    ViewSong silent = full;
    silent.audio = {};
    silent.markers.clear();
    silent.peaks.clear();
    // NaN has no JSON form, so the tempo must be written as null.
    silent.data.tempo = std::numeric_limits<float>::quiet_NaN();
    for (const ViewSong* song : {&full, &embedded, &none, &silent})
        EXPECT_EQ(ViewPageData(*song), TreeBlock(*song)) << song->audio.note;
}

}  // namespace
