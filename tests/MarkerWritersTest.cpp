// The marker writers, field by field: OpenTimelineIO against its schema, CMX3600 against
// its line grammar and timecode at every rate, and every writer on hostile names and texts,
// each file read back by its reader (libxml2 and melt for MLT XML, ffprobe for chapters,
// ffmpeg for WebVTT, Python's csv module, a JSON parser for OTIO and the guides).
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "MarkerReading.h"
#include "TestSupport.h"
#include "markers/MarkerFormat.h"
#include "markers/MarkerTextEscape.h"
#include "markers/OtioWriter.h"
#include "markers/Timecode.h"

namespace {

using namespace markertest;
namespace fs = std::filesystem;

// Markers of each kind spread over a 12-minute song, so that drop-frame's skipped labels
// and its tenth minutes both come up.
MarkerDocument Document(const FrameRate& fps) {
    MarkerDocument document;
    document.fps = fps;
    document.songSeconds = 725.5;
    document.songPath = "/music/a song.flac";
    document.songRelativePath = "../music/a song.flac";
    // At 29.97, 59.99 s and 60.0 s both fall on frame 1798, so the count checks also show that
    // markers sharing a frame are not merged.
    const double times[] = {0.0, 0.52, 59.99, 60.0, 60.04, 119.97, 600.0, 600.05, 659.98, 725.4};
    int i = 0;
    for (const double time : times) {
        // The cast relies on the kinds having the values 0, 1 and 2, which also index the colour
        // tables in the tests. i must be read here before the next line advances it. The strengths
        // run from 0.05 to 0.95, so no two markers share one.
        const MarkerKind kind = static_cast<MarkerKind>(i % 3);
        const float strength = 0.05f + 0.1f * static_cast<float>(i++);
        document.markers.push_back({time, kind, strength, MarkerText(kind, strength)});
    }
    return document;
}

TEST(OtioWriterTest, TimelineMarkersAndSongFieldByField) {
    for (const char* text : kEditorRates) {
        const FrameRate fps = RateNamed(text);
        const MarkerDocument document = Document(fps);
        const nlohmann::json otio = nlohmann::json::parse(FormatOtio(document));
        SCOPED_TRACE(text);
        EXPECT_EQ(otio["OTIO_SCHEMA"], "Timeline.1");
        EXPECT_EQ(otio["name"], "a song.flac");
        EXPECT_TRUE(otio["global_start_time"].is_null());
        const auto& stack = otio["tracks"];
        EXPECT_EQ(stack["OTIO_SCHEMA"], "Stack.1");
        ASSERT_EQ(stack["markers"].size(), document.markers.size());
        // The rate is compared exactly, so the writer has to arrive at this same double and print
        // enough digits for it to read back unchanged.
        const double rate = static_cast<double>(fps.num) / fps.den;
        const char* colours[] = {"RED", "YELLOW", "GREEN"};
        for (size_t i = 0; i < document.markers.size(); ++i) {
            const Marker& expected = document.markers[i];
            const auto& marker = stack["markers"][i];
            EXPECT_EQ(marker["OTIO_SCHEMA"], "Marker.2");
            EXPECT_EQ(marker["name"], expected.text);
            EXPECT_EQ(marker["color"], colours[static_cast<int>(expected.kind)]);
            EXPECT_EQ(marker["comment"], "");
            const auto& range = marker["marked_range"];
            EXPECT_EQ(range["OTIO_SCHEMA"], "TimeRange.1");
            EXPECT_EQ(range["start_time"]["OTIO_SCHEMA"], "RationalTime.1");
            EXPECT_EQ(range["start_time"]["rate"].get<double>(), rate);
            EXPECT_EQ(range["start_time"]["value"].get<double>(),
                      static_cast<double>(fps.FrameAt(expected.time)));
            EXPECT_EQ(range["duration"]["value"].get<double>(), 0.0);
            EXPECT_EQ(range["duration"]["rate"].get<double>(), rate);
            // The marker's frame starts within half a frame of its time.
            EXPECT_LE(std::abs(range["start_time"]["value"].get<double>() / rate - expected.time),
                      0.5 / rate + 1e-9);
            const auto& ours = marker["metadata"]["musicanalyse"];
            EXPECT_EQ(ours["kind"], MarkerKindName(expected.kind));
            // The marked range holds whole frames, so the exact time is checked here: at 25, 59.99
            // s is frame 1500, which alone would read back as 60.0 s.
            EXPECT_EQ(ours["seconds"].get<double>(), expected.time);
            EXPECT_EQ(ours["strength"].get<float>(), expected.strength);
        }
        ASSERT_EQ(stack["children"].size(), 1u);
        const auto& track = stack["children"][0];
        EXPECT_EQ(track["OTIO_SCHEMA"], "Track.1");
        EXPECT_EQ(track["kind"], "Audio");
        ASSERT_EQ(track["children"].size(), 1u);
        const auto& clip = track["children"][0];
        EXPECT_EQ(clip["OTIO_SCHEMA"], "Clip.2");
        EXPECT_EQ(clip["source_range"]["start_time"]["value"].get<double>(), 0.0);
        const double frames = clip["source_range"]["duration"]["value"].get<double>();
        // Together the two checks ask for the smallest whole number of frames that covers the
        // song. At 25, 725.5 s is 18137.5 frames, so 18138 is right: it lasts 725.52 s, while
        // 18137 frames end at 725.48 s.
        EXPECT_GE(frames / rate, document.songSeconds);
        EXPECT_LT((frames - 1) / rate, document.songSeconds);
        EXPECT_EQ(clip["active_media_reference_key"], "DEFAULT_MEDIA");
        const auto& reference = clip["media_references"]["DEFAULT_MEDIA"];
        EXPECT_EQ(reference["OTIO_SCHEMA"], "ExternalReference.1");
        EXPECT_EQ(reference["target_url"], "file:///music/a%20song.flac");
        EXPECT_EQ(reference["available_range"], clip["source_range"]);
    }
}

TEST(OtioWriterTest, FileUrlsEncodeEveryReservedByte) {
    EXPECT_EQ(FileUrl("/a/b-c_d.e~f"), "file:///a/b-c_d.e~f");
    // Encoding goes byte by byte, whether or not the bytes are UTF-8: the stray \xff becomes %FF
    // and the two bytes of é become %C3%A9. Slashes stay, as they separate the parts of the path.
    EXPECT_EQ(FileUrl("/x y/%#?&\"'\n\xff\xc3\xa9"),
              "file:///x%20y/%25%23%3F%26%22%27%0A%FF%C3%A9");
}

// CMX3600's event line and locators, with the timecode read back to the frame.
TEST(EdlWriterTest, EventAndLocatorsAtEveryRate) {
    const std::regex eventLine(
        R"(001  AX       AA    C        (\S{11}) (\S{11}) (\S{11}) (\S{11}))");
    const std::regex locatorLine(R"(\* LOC: (\S{11}) (RED    |YELLOW |GREEN  ) (.*))");
    for (const char* text : kEditorRates) {
        const FrameRate fps = RateNamed(text);
        const MarkerDocument document = Document(fps);
        const std::string edl = FormatMarkers(MarkerFormat::edl, document);
        SCOPED_TRACE(text);
        std::vector<std::string> lines;
        // Splitting on the whole CRLF makes a last line without one fail here, and leaves a lone
        // line feed inside its line, where the comparisons below catch it.
        for (size_t at = 0; at < edl.size();) {
            const size_t end = edl.find("\r\n", at);
            ASSERT_NE(end, std::string::npos) << "every line ends in CRLF";
            lines.push_back(edl.substr(at, end - at));
            at = end + 2;
        }
        // Five lines come before the locators: title, FCM, a blank one, the event and the clip
        // name. A wrong count has to end the test, because the loop below indexes the lines by
        // marker.
        ASSERT_EQ(lines.size(), 5 + document.markers.size());
        EXPECT_EQ(lines[0], "TITLE: a song.flac");
        EXPECT_EQ(lines[1], fps.DropFrame() ? "FCM: DROP FRAME" : "FCM: NON-DROP FRAME");
        EXPECT_EQ(lines[2], "");
        std::smatch event;
        ASSERT_TRUE(std::regex_match(lines[3], event, eventLine)) << lines[3];
        EXPECT_EQ(ParseTimecode(event[1], fps), 0);
        EXPECT_EQ(ParseTimecode(event[2], fps), document.SongFrames());
        EXPECT_EQ(event[3], event[1]);
        EXPECT_EQ(event[4], event[2]);
        EXPECT_EQ(lines[4], "* FROM CLIP NAME: a song.flac");
        const char* colours[] = {"RED    ", "YELLOW ", "GREEN  "};
        for (size_t i = 0; i < document.markers.size(); ++i) {
            const Marker& marker = document.markers[i];
            std::smatch locator;
            ASSERT_TRUE(std::regex_match(lines[5 + i], locator, locatorLine)) << lines[5 + i];
            EXPECT_EQ(ParseTimecode(locator[1], fps), fps.FrameAt(marker.time)) << locator[1];
            EXPECT_EQ(locator[2], colours[static_cast<int>(marker.kind)]);
            EXPECT_EQ(locator[3], marker.text);
        }
    }
    // The drop-frame labels of a few known times.
    MarkerDocument document = Document(FrameRate{30000, 1001});
    // 60.06 s is exactly 1800 frames at 30000/1001, the first frame after two skipped labels.
    // Labels are spelled out here because the read-back above would miss an error that the writer
    // and ParseTimecode share.
    document.markers = {{60.06, MarkerKind::cut, 1, "a"}, {600.0, MarkerKind::beat, 1, "b"}};
    const std::string edl = FormatMarkers(MarkerFormat::edl, document);
    EXPECT_NE(edl.find("* LOC: 00:01:00;02 RED     a\r\n"), std::string::npos) << edl;
    EXPECT_NE(edl.find("* LOC: 00:10:00;00 GREEN   b\r\n"), std::string::npos) << edl;
}

TEST(EdlWriterTest, LongTitlesAreCutBetweenCharacters) {
    MarkerDocument document = Document(FrameRate{});
    // The first é takes bytes 70 and 71 of the title. The expected title stops at byte 69, before
    // it, so that no lone \xc3 is left at the end.
    document.songPath = "/" + std::string(69, 'a') + "\xc3\xa9\xc3\xa9.wav";
    const std::string edl = FormatMarkers(MarkerFormat::edl, document);
    EXPECT_EQ(edl.substr(0, edl.find("\r\n")), "TITLE: " + std::string(69, 'a'));
}

struct Hostile {
    const char* name;
    std::string text;
};

// googletest finds this overload through the argument's namespace, so it must stay beside Hostile;
// without it a failure would print the struct's raw bytes.
void PrintTo(const Hostile& c, std::ostream* os) { *os << c.name; }

const Hostile kHostile[] = {
    {"quotes", "say \"hi\" it's"},
    {"ampersand", "rock & roll &amp;"},
    {"angle", "<b>bold</b> <![CDATA[x]]>"},
    {"cue end", "a --> b"},
    {"newlines", "one\ntwo\r\nthree\rfour"},
    {"equals", "key=value"},
    {"semicolon", "a;b"},
    {"hash", "#not a comment"},
    {"backslash", "back\\slash\\"},
    {"comma", "a, b"},
    {"control", std::string("bell\x07 nul-less\x01 esc\x1b del\x7f c1\xc2\x85")},
    {"not utf-8", "caf\xe9 \xff\xfe \xc3"},
    {"tab", "a\tb"},
    {"utf-8", "Bj\xc3\xb6rk \xe2\x99\xab \xf0\x9f\x8e\xb5"},
    {"json", "\"}],\"x\":[{\""},
};

class HostileTextTest : public testing::TestWithParam<Hostile> {
  protected:
    // The hostile text as the marker's text and in the song's file name.
    MarkerDocument Document() const {
        MarkerDocument document;
        document.fps = {30000, 1001};
        document.songSeconds = 4;
        const std::string song = SongName();
        document.songPath = "/tmp/" + song;
        document.songRelativePath = song;
        // The text stands alone, at the end and at the start of a marker, because an escape can
        // depend on its place: a trailing backslash is last in the first two markers but not in
        // the third.
        document.markers = {{0.5, MarkerKind::cut, 0.5f, GetParam().text},
                            {1.0, MarkerKind::flash, 1.0f, "flash " + GetParam().text},
                            {2.0, MarkerKind::beat, 0.25f, GetParam().text + " beat"}};
        return document;
    }
    // The text in a file name, where it cannot hold a slash.
    std::string SongName() const {
        std::string name = "song " + GetParam().text + ".wav";
        // The "angle" text has a slash in its closing tag; left in, it would split the file name
        // into a directory and a file.
        std::replace(name.begin(), name.end(), '/', '_');
        return name;
    }
    fs::path Write(MarkerFormat format) const {
        const fs::path path = m_dir / (std::string("markers.") + MarkerFormatName(format));
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before a reader opens it.
        std::ofstream(path, std::ios::binary) << FormatMarkers(format, Document());
        return path;
    }
    // What a reader may show of a text: valid UTF-8 on one line.
    std::vector<std::string> Expected() const {
        std::vector<std::string> texts;
        for (const Marker& marker : Document().markers) texts.push_back(OneLineText(marker.text));
        return texts;
    }
    tavlotest::TempDir m_dir;
};

TEST_P(HostileTextTest, OtioStaysJsonWithTheTexts) {
    const auto otio = nlohmann::json::parse(tavlotest::ReadFile(Write(MarkerFormat::otio)));
    ASSERT_EQ(otio["tracks"]["markers"].size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(otio["tracks"]["markers"][i]["name"], Expected()[i]);
    EXPECT_EQ(otio["name"], ValidText(SongName()));
}

TEST_P(HostileTextTest, EdlKeepsOneLinePerField) {
    const std::string edl = tavlotest::ReadFile(Write(MarkerFormat::edl));
    std::istringstream lines(edl);
    std::string line;
    int count = 0;
    // getline removes the line feed and leaves the carriage return, so a blank CRLF line arrives
    // as one character and only a bare line feed gives an empty string.
    while (std::getline(lines, line)) {
        ++count;
        ASSERT_FALSE(line.empty()) << "a CRLF line";
        ASSERT_EQ(line.back(), '\r');
        EXPECT_EQ(line.find('\r'), line.size() - 1);
    }
    EXPECT_EQ(count, 8);
    for (const std::string& text : Expected())
        EXPECT_NE(edl.find(text + "\r\n"), std::string::npos);
}

TEST_P(HostileTextTest, ShotcutMarkersThroughLibxml2AndMelt) {
    const fs::path project = Write(MarkerFormat::mlt);
    const std::string xml = tavlotest::ReadFile(project);
    // The texts are looked for twice, in the file as written and in what melt writes after loading
    // it. When melt fails, the lambda returns an empty optional and the ASSERT below ends the test
    // before it is dereferenced.
    for (const auto& read :
         {ShotcutMarkersIn(xml), [&]() -> std::optional<std::vector<ReadMarker>> {
              const auto melted = MeltXml(project, m_dir.path());
              if (!melted) return std::nullopt;
              return ShotcutMarkersIn(*melted);
          }()}) {
        ASSERT_TRUE(read.has_value());
        ASSERT_EQ(read->size(), 3u);
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ((*read)[i].text, Expected()[i]);
    }
    EXPECT_EQ(XPathText(xml, "string(/mlt/producer[@id='song']/property[@name='resource'])"),
              ValidText(SongName()));
}

TEST_P(HostileTextTest, KdenliveGuidesStayJsonInXml) {
    // The guides are JSON held inside XML, so each text has to come back through two layers of
    // escaping.
    const auto guides = KdenliveGuidesIn(tavlotest::ReadFile(Write(MarkerFormat::kdenlive)));
    ASSERT_TRUE(guides.has_value());
    ASSERT_EQ(guides->size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ((*guides)[i].text, Expected()[i]);
}

TEST_P(HostileTextTest, FfprobeReadsEveryChapterTitle) {
    const auto chapters = FfprobeChapters(Write(MarkerFormat::ffmeta));
    ASSERT_TRUE(chapters.has_value());
    ASSERT_EQ(chapters->size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // A title ending in a backslash is written with a space after it (FFmpeg's reading).
        const std::string text = Expected()[i];
        // For the "backslash" text the first two titles end in the backslash and gain the space;
        // the third ends in "beat" and does not.
        EXPECT_EQ((*chapters)[i].text, text.ends_with('\\') ? text + " " : text);
    }
    EXPECT_EQ((*chapters)[2].start, "2000");
}

TEST_P(HostileTextTest, FfmpegReadsEveryCue) {
    const auto cues = FfmpegCues(Write(MarkerFormat::vtt));
    ASSERT_TRUE(cues.has_value());
    ASSERT_EQ(cues->size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ((*cues)[i].text, Expected()[i]);
    EXPECT_EQ((*cues)[1].start, "00:00:01,000");
    EXPECT_EQ((*cues)[1].end, "00:00:01,033");
}

TEST_P(HostileTextTest, CsvKeepsFiveFieldsPerRecord) {
    const auto records = CsvRecords(Write(MarkerFormat::csv));
    ASSERT_TRUE(records.has_value());
    ASSERT_EQ(records->size(), 4u);
    // The fields come back joined by \x1f, which none of the texts contains, so a comma or quote
    // in a text cannot pass for a field break.
    EXPECT_EQ((*records)[0], "time\x1ftimecode\x1fkind\x1fstrength\x1ftext");
    // 0.5 s is 14.985 frames, hence ;15. The text is compared with ValidText and not OneLineText,
    // as a quoted CSV field can hold a line break.
    EXPECT_EQ((*records)[1],
              "0.500\x1f"
              "00:00:00;15\x1f"
              "cut\x1f"
              "0.500\x1f" +
                  ValidText(GetParam().text));
}

// googletest takes only letters, digits and underscores in these names, so "not utf-8" becomes
// not_utf_8. Entries must still differ after that, since duplicate test names are refused.
INSTANTIATE_TEST_SUITE_P(Texts, HostileTextTest, testing::ValuesIn(kHostile), [](const auto& info) {
    std::string name;
    for (const char c : std::string(info.param.name))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

}  // namespace
