/*
 * Turns marker files, or what an external program makes of them, into plain lists that a test can
 * compare field by field. XML goes through libxml2 and XPath; the Kdenlive lists are JSON inside
 * an XML property, so they pass from XPathText through MainBinProperty and MainBinObjects before
 * they become ReadMarkers. The other readers run ffprobe, ffmpeg, python3 or melt and parse the
 * output. Unreadable input gives nullopt, and a program that exits with an error also records a
 * test failure. No state is kept between calls, so the XML is parsed anew for each query.
 */
#include "MarkerReading.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <utility>
#include <vector>

#include "AudioFiles.h"
#include "MeltRun.h"
#include "TestSupport.h"

namespace markertest {

namespace {

using hosttest::Quoted;
using hosttest::RunCommand;

// Owns the parsed tree and frees it at the end of the scope. Nodes found in it are valid only as
// long as this object lives, and it must not be copied, since both copies would free the same
// tree.
struct XmlDocument {
    // Without the recover option malformed XML leaves doc null, which callers test first. NONET
    // keeps the parser off the network, and the other two flags silence its messages.
    explicit XmlDocument(const std::string& xml)
        : doc(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "marker.xml", nullptr,
                            XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING)) {}
    ~XmlDocument() { xmlFreeDoc(doc); }
    xmlDocPtr doc;
};

// libxml2 returns a fresh copy of the text, which has to be released with xmlFree after it is
// copied into the string.
std::string Text(xmlNodePtr node) {
    xmlChar* content = xmlNodeGetContent(node);
    std::string text = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return text;
}

// A missing attribute and an empty one both come back as an empty string.
std::string Attribute(xmlNodePtr node, const char* name) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    std::string text = value ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return text;
}

}  // namespace

// EXPECT does not stop the caller: after a failed parse the test goes on with whatever rate holds
// then.
FrameRate RateNamed(const char* text) {
    FrameRate rate;
    std::string why;
    EXPECT_TRUE(ParseFrameRate(text, rate, why)) << why;
    return rate;
}

// Evaluates any XPath expression and converts the result to text: a count becomes a plain number
// such as "7", a node set the text of its first node. A node set without nodes gives an empty
// string, not nullopt; an expression that cannot be evaluated gives nullopt.
std::optional<std::string> XPathText(const std::string& xml, const std::string& xpath) {
    XmlDocument document(xml);
    if (document.doc == nullptr) return std::nullopt;
    xmlXPathContextPtr context = xmlXPathNewContext(document.doc);
    xmlXPathObjectPtr result =
        xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(xpath.c_str()), context);
    std::optional<std::string> text;
    if (result != nullptr) {
        xmlChar* value = xmlXPathCastToString(result);
        text = reinterpret_cast<const char*>(value);
        xmlFree(value);
        xmlXPathFreeObject(result);
    }
    xmlXPathFreeContext(context);
    return text;
}

// Well-formed XML without such markers gives an empty list; nullopt is kept for XML that does not
// parse.
std::optional<std::vector<ReadMarker>> ShotcutMarkersIn(const std::string& xml) {
    XmlDocument document(xml);
    if (document.doc == nullptr) return std::nullopt;
    xmlXPathContextPtr context = xmlXPathNewContext(document.doc);
    xmlXPathObjectPtr found = xmlXPathEvalExpression(
        reinterpret_cast<const xmlChar*>(
            "/mlt/*[property[@name='shotcut']='1']/properties[@name='shotcut:markers']"
            "/properties"),
        context);
    std::vector<ReadMarker> markers;
    if (found != nullptr && found->nodesetval != nullptr) {
        for (int i = 0; i < found->nodesetval->nodeNr; ++i) {
            xmlNodePtr entry = found->nodesetval->nodeTab[i];
            // The entries must be named 0, 1, 2 and so on in document order; a gap or a swap is a
            // test failure, but reading continues.
            EXPECT_EQ(Attribute(entry, "name"), std::to_string(i));
            ReadMarker marker;
            for (xmlNodePtr p = entry->children; p != nullptr; p = p->next) {
                // The line breaks and indentation between elements are text nodes of their own and
                // are skipped.
                if (p->type != XML_ELEMENT_NODE) continue;
                const std::string name = Attribute(p, "name");
                if (name == "text") marker.text = Text(p);
                if (name == "start") marker.start = Text(p);
                if (name == "end") marker.end = Text(p);
                if (name == "color") marker.color = Text(p);
            }
            markers.push_back(marker);
        }
    }
    // Frees the node set but not the nodes, which belong to the document.
    xmlXPathFreeObject(found);
    xmlXPathFreeContext(context);
    return markers;
}

std::optional<std::string> MainBinProperty(const std::string& xml, const std::string& name) {
    // Any expression would do here: XPathText gives a value for /mlt whenever the XML parses, even
    // if nothing matches.
    if (!XPathText(xml, "/mlt")) return std::nullopt;
    const std::string path = "/mlt/playlist[@id='main_bin']/property[@name='" + name + "']";
    // The string() below would give the same empty text for a missing property as for an empty
    // one, so the count tells them apart. It also turns down a property that appears twice. The
    // name sits between single quotes in the path and so may not contain one.
    if (XPathText(xml, "count(" + path + ")") != "1") return std::nullopt;
    return XPathText(xml, "string(" + path + ")");
}

namespace {

// The JSON list of objects in main_bin's property `name`, each with exactly `fields` (true:
// an integer, false: a string); nullopt for anything else.
std::optional<std::vector<nlohmann::json>> MainBinObjects(
    const std::string& xml, const std::string& name,
    const std::vector<std::pair<std::string, bool>>& fields) {
    const auto text = MainBinProperty(xml, name);
    if (!text) return std::nullopt;
    // With exceptions switched off, broken JSON becomes a discarded value, which is not an array
    // and ends in the nullopt below.
    const nlohmann::json list = nlohmann::json::parse(*text, nullptr, false);
    if (!list.is_array()) return std::nullopt;
    std::vector<nlohmann::json> objects;
    for (const auto& object : list) {
        // The equal size together with the contains() checks means exactly these fields: an extra
        // one fails here, a missing one below. A single bad entry rejects the whole list.
        if (!object.is_object() || object.size() != fields.size()) return std::nullopt;
        for (const auto& [field, integer] : fields) {
            if (!object.contains(field)) return std::nullopt;
            if (integer ? !object[field].is_number_integer() : !object[field].is_string())
                return std::nullopt;
        }
        objects.push_back(object);
    }
    return objects;
}

}  // namespace

std::optional<std::vector<ReadMarker>> KdenliveGuidesIn(const std::string& xml) {
    const auto guides = MainBinObjects(xml, "kdenlive:docproperties.guides",
                                       {{"comment", false}, {"pos", true}, {"type", true}});
    if (!guides) return std::nullopt;
    std::vector<ReadMarker> markers;
    for (const auto& guide : *guides) {
        // dump() writes the integers as bare decimal text, so a pos of 12 becomes "12". The end
        // stays empty, as a guide has only a position.
        markers.push_back(
            {guide["comment"].get<std::string>(), guide["pos"].dump(), "", guide["type"].dump()});
    }
    return markers;
}

std::optional<std::vector<ReadMarker>> KdenliveGuideCategoriesIn(const std::string& xml) {
    const auto categories = MainBinObjects(xml, "kdenlive:docproperties.guidesCategories",
                                           {{"color", false}, {"comment", false}, {"index", true}});
    if (!categories) return std::nullopt;
    std::vector<ReadMarker> read;
    for (const auto& category : *categories) {
        // The index goes into start, where a test can match it with the type that KdenliveGuidesIn
        // puts into color.
        read.push_back({category["comment"].get<std::string>(), category["index"].dump(), "",
                        category["color"].get<std::string>()});
    }
    return read;
}

std::optional<std::vector<ReadMarker>> FfprobeChapters(const std::filesystem::path& file) {
    const auto run =
        RunCommand("ffprobe -v error -show_chapters -of json " + Quoted(file) + " </dev/null");
    if (run.exitCode != 0) {
        ADD_FAILURE() << "ffprobe: " << run.err;
        return std::nullopt;
    }
    const nlohmann::json probe = nlohmann::json::parse(run.out, nullptr, false);
    // Also covers output that is not JSON, since a discarded value contains nothing.
    if (!probe.contains("chapters")) return std::nullopt;
    std::vector<ReadMarker> chapters;
    for (const auto& chapter : probe["chapters"]) {
        // To milliseconds from the chapter's own time base, exactly.
        const std::string base = chapter["time_base"].get<std::string>();
        const long long num = std::stoll(base.substr(0, base.find('/')));
        const long long den = std::stoll(base.substr(base.find('/') + 1));
        const auto millis = [&](long long ticks) {
            // Multiplies before dividing, so whole milliseconds come out exact: 778000000 ticks at
            // 1/1000000000 give 778. Any remainder is cut off, not rounded.
            return std::to_string(ticks * num * 1000 / den);
        };
        chapters.push_back({chapter["tags"].value("title", ""),
                            millis(chapter["start"].get<long long>()),
                            millis(chapter["end"].get<long long>()), ""});
    }
    return chapters;
}

std::optional<std::vector<ReadMarker>> FfmpegCues(const std::filesystem::path& vtt) {
    const auto run = RunCommand("ffmpeg -nostdin -v error -i " + Quoted(vtt) + " -f srt -");
    if (run.exitCode != 0) {
        ADD_FAILURE() << "ffmpeg: " << run.err;
        return std::nullopt;
    }
    std::vector<ReadMarker> cues;
    std::istringstream lines(run.out);
    std::string number, timing, text, blank;
    // A SubRip cue is a number, a timing line, the text and a blank line. The number is read to
    // step over it and is not checked.
    while (std::getline(lines, number) && std::getline(lines, timing) &&
           std::getline(lines, text)) {
        // Two clocks of 12 characters around the 5 of the arrow make 29; the second clock starts
        // at 17.
        if (timing.size() != 29 || timing.substr(12, 5) != " --> ") return std::nullopt;
        // The SubRip muxer escapes braces as ASS does; the cue held them plain.
        for (const char* brace : {"\\{", "\\}"}) {
            // Removes the backslash and leaves the brace, so each pass has one escape fewer and
            // the loop ends.
            for (size_t at; (at = text.find(brace)) != std::string::npos;) text.erase(at, 1);
        }
        cues.push_back({text, timing.substr(0, 12), timing.substr(17), ""});
        // The second line of a longer cue would land here and be taken for a non-blank separator.
        std::getline(lines, blank);
        if (!blank.empty()) return std::nullopt;  // a cue of one line each
    }
    return cues;
}

std::optional<std::vector<std::string>> CsvRecords(const std::filesystem::path& csv) {
    // Fields may themselves hold commas, quotes and line breaks, so Python joins them with \x1f
    // and ends a record with \x1e. strict=True makes malformed CSV an error, which shows as a
    // non-zero exit code. The script is in single quotes for the shell and so must not contain
    // any.
    const auto run = RunCommand(
        "/usr/bin/python3 -c 'import csv,sys\n"
        "with open(sys.argv[1], newline=\"\", encoding=\"utf-8\") as f:\n"
        "  for r in csv.reader(f, strict=True): sys.stdout.write(\"\\x1f\".join(r) + \"\\x1e\")' " +
        Quoted(csv));
    if (run.exitCode != 0) {
        ADD_FAILURE() << "python3 csv: " << run.err;
        return std::nullopt;
    }
    std::vector<std::string> records;
    std::string record;
    for (const char c : run.out) {
        // A record is stored when its end mark arrives, so the last one needs no step after the
        // loop.
        if (c == '\x1e') {
            records.push_back(record);
            record.clear();
        } else {
            record += c;
        }
    }
    return records;
}

std::optional<std::string> MeltXml(const std::filesystem::path& project,
                                   const std::filesystem::path& workDirectory) {
    // A fixed name: a second call with the same directory replaces the file, whose text the first
    // call has already returned.
    const std::filesystem::path out = workDirectory / "melt-out.mlt";
    const auto run = hosttest::RunMelt({project, "xml", out, "", workDirectory});
    if (run.exitCode != 0) {
        ADD_FAILURE() << "melt: " << run.err;
        return std::nullopt;
    }
    return tavlotest::ReadFile(out);
}

}  // namespace markertest
