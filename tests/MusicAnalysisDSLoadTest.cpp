// The reader refuses anything this store would not have written, and says why.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "TestSupport.h"
#include "datastore/MusicAnalysisDS.h"
#include "platform/WideString.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

#ifdef _WIN32
std::wstring Wide(const fs::path& path) { return path.wstring(); }
#else
std::wstring Wide(const fs::path& path) { return Utf8ToWide(path.string()); }
#endif

// The text of a file the store wrote, with one hint so that series are not empty.
std::string ValidFileText(const tavlotest::TempDir& dir) {
    const fs::path path = dir / "valid.json";
    MusicAnalysisDS store(Wide(path));
    boost::shared_ptr<TimedDataBase> hints(new TimedDataBase);
    // Two points, so that a case can remove one value and leave 2 times against 1 value.
    hints->SetAll({1.0f, 2.0f}, {0.5f, 1.0f});
    store.SetCutHints(hints);
    std::ofstream stream;
    // EXPECT rather than ASSERT, because the ASSERT macros return void and cannot stand in a
    // function that returns a string.
    EXPECT_EQ(store.Save(stream, L""), S_OK);
    return tavlotest::ReadFile(path);
}

// Parses the text, lets edit change the tree and prints it with an indent of 2. ordered_json keeps
// the members in file order, so the edit is the one difference in content.
std::string Edited(const std::string& text, void (*edit)(Json&)) {
    Json json = Json::parse(text);
    edit(json);
    return json.dump(2);
}

// makeText turns a valid file's text into the text to refuse; cases that need none of it ignore
// the argument. errorMentions is a part of the message, not the whole.
struct RefusalCase {
    const char* name;
    std::string (*makeText)(const std::string& valid);
    const char* errorMentions;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

// The edited cases change a single member or element, so the expected message can be traced to it.
// LastBraceMissing cuts just before the final brace, which leaves the members complete and the
// object open. FloatOverflow uses 1e39, a proper JSON number but above the largest float of about
// 3.4e38.
const RefusalCase kRefusals[] = {
    {"OtherFormat",
     [](const std::string& v) { return Edited(v, [](Json& j) { j["format"] = "WAVE"; }); },
     "not an MMDF file"},
    {"NoFormat", [](const std::string& v) { return Edited(v, [](Json& j) { j.erase("format"); }); },
     "missing member format"},
    {"OtherVersion",
     [](const std::string& v) { return Edited(v, [](Json& j) { j["version"] = 2; }); },
     "MMDF version 2 is not supported"},
    {"VersionAsText",
     [](const std::string& v) { return Edited(v, [](Json& j) { j["version"] = "1"; }); },
     "is not supported"},
    {"Truncated", [](const std::string& v) { return v.substr(0, v.size() / 2); },
     "not JSON or truncated"},
    {"LastBraceMissing", [](const std::string& v) { return v.substr(0, v.rfind('}')); },
     "not JSON or truncated"},
    {"NotJson", [](const std::string&) { return std::string("tempo=120\n"); }, "not JSON"},
    {"Empty", [](const std::string&) { return std::string(); }, "not JSON or truncated"},
    {"TopLevelArray", [](const std::string&) { return std::string("[1, 2]"); },
     "top level is not an object"},
    {"UnequalLengths",
     [](const std::string& v) {
         // erase(1) drops the value 1.0 and keeps 0.5, while both times stay.
         return Edited(v, [](Json& j) { j["cutHints"]["value"].erase(1); });
     },
     "cutHints has 2 times but 1 values"},
    {"MissingSeries",
     [](const std::string& v) { return Edited(v, [](Json& j) { j.erase("loudness"); }); },
     "missing member loudness"},
    {"UnknownMember",
     [](const std::string& v) { return Edited(v, [](Json& j) { j["comment"] = "hi"; }); },
     "unexpected member comment"},
    {"TextInSeries",
     [](const std::string& v) {
         // The text looks like a number but must not be converted; the message gives the index of
         // the element.
         return Edited(v, [](Json& j) { j["cutHints"]["time"][0] = "1"; });
     },
     "cutHints.time[0] is not a number"},
    {"FloatOverflow",
     [](const std::string& v) { return Edited(v, [](Json& j) { j["tempo"] = 1e39; }); },
     "tempo is out of the float range"},
    {"SampleOutOfRange",
     [](const std::string& v) {
         // One above 32767, the largest signed 16-bit value.
         return Edited(v, [](Json& j) { j["sampleRange"]["max"] = 32768; });
     },
     "sampleRange.max is out of the 16-bit sample range"},
    {"FractionalSample",
     [](const std::string& v) { return Edited(v, [](Json& j) { j["sampleRange"]["min"] = 0.5; }); },
     "sampleRange.min is not an integer"},
    {"MissingStatistic",
     [](const std::string& v) {
         return Edited(v, [](Json& j) { j["packetStatistics"].erase("meanPacketVar"); });
     },
     "missing member packetStatistics.meanPacketVar"},
};

class MusicAnalysisDSLoadTest : public ::testing::TestWithParam<RefusalCase> {
  protected:
    tavlotest::TempDir m_dir;
};

TEST_P(MusicAnalysisDSLoadTest, RefusesWithReasonAndLeavesDataAlone) {
    const fs::path path = m_dir / "refused.json";
    // The valid file sits in the same directory under its own name, so refused.json holds only the
    // damaged text. Binary mode keeps line ends as they are.
    std::ofstream(path, std::ios::binary) << GetParam().makeText(ValidFileText(m_dir));

    MusicAnalysisData data;
    // A marker value: if Load filled data before it refused, a tempo from the file could replace
    // 42, and the two cut hints could show up in the last check.
    data.tempo = 42.0f;
    std::string error;
    EXPECT_FALSE(MusicAnalysisDS::Load(Wide(path), data, error));
    EXPECT_NE(error.find(GetParam().errorMentions), std::string::npos) << error;
    EXPECT_EQ(data.tempo, 42.0f);
    EXPECT_TRUE(data.cutHints.time.empty());
}

INSTANTIATE_TEST_SUITE_P(Files, MusicAnalysisDSLoadTest, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MusicAnalysisDSLoadFileTest, AcceptsWhatTheStoreWrote) {
    tavlotest::TempDir dir;
    const std::string text = ValidFileText(dir);
    MusicAnalysisData data;
    std::string error;
    // ValidFileText leaves valid.json in dir, so the path can be loaded after the text is
    // returned.
    ASSERT_TRUE(MusicAnalysisDS::Load(Wide(dir / "valid.json"), data, error)) << error;
    EXPECT_EQ(data.cutHints, (TimedSeries{{1.0f, 2.0f}, {0.5f, 1.0f}}));
}

TEST(MusicAnalysisDSLoadFileTest, RefusesWhatCannotBeRead) {
    tavlotest::TempDir dir;
    fs::create_directory(dir / "folder");
    const struct {
        fs::path path;
        const char* errorMentions;
    } cases[] = {{dir / "absent.json", "cannot open"},
                 {dir / "folder", "is not a regular file"},
                 {"", "no file name"}};
    for (const auto& c : cases) {
        // Fresh for each path, so a message from the case before cannot satisfy the search.
        MusicAnalysisData data;
        std::string error;
        EXPECT_FALSE(MusicAnalysisDS::Load(Wide(c.path), data, error)) << c.path;
        EXPECT_NE(error.find(c.errorMentions), std::string::npos) << error;
    }
}

}  // namespace
