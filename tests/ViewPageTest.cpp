/*
 * Checks the finished song page and index page as text, along with the steps that feed them:
 * marker choice, waveform peaks, audio choice, links and escaping. Most page tests build a small
 * song in memory, cut one element out of the resulting HTML by plain string search, and parse its
 * JSON back to compare it with the song. The peak tests feed synthetic samples whose extremes sit
 * at known places, so the expected pair can be worked out by hand. Only the link and audio tests
 * use a temporary directory.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>

#include "Sha256.h"
#include "TestSupport.h"
#include "view/PageText.h"
#include "view/StretchExtremes.h"
#include "view/ViewPage.h"
#include "view/ViewPageFeed.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// The text of the first element that starts with `opening`, up to its closing tag.
std::string Element(const std::string& page, const std::string& opening, const char* closing) {
    const std::size_t start = page.find(opening);
    // A missing element gives an empty string, which Json::parse then rejects, so a lost block
    // fails the test that wanted it.
    if (start == std::string::npos) return {};
    const std::size_t from = start + opening.size();
    // If the closing tag is missing, find returns npos and the rest of the page is taken.
    return page.substr(from, page.find(closing, from) - from);
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// The song whose expected values the data block test spells out, so a change here must be carried
// over there. Its cut hint at 2.5 s lies on the song's end and has no marker.
ViewSong SmallSong(std::string name) {
    ViewSong song;
    song.fileName = std::move(name);
    song.durationSeconds = 2.5;
    song.data.tempo = 119.7f;
    song.data.cutHints = {{0.02f, 0.52f, 1.1f, 2.5f}, {0.9f, 0.35f, 1.0f, 1.0f}};
    song.data.flashHints = {{0.3f, 1.7f, 2.2f}, {1.0f, 0.6f}};  // a value short: cut to two
    song.data.loudness = {{0.0f, 0.5f, 1.0f}, {0.0f, 1.0f, 0.5f}};
    song.peaks = {{-500, 250}, {-1000, 1000}, {0, 0}};
    // The last beat is out of time order on purpose and lies just under 0.5 s, to show that the
    // block keeps the given order and rounds beat times.
    song.markers = {{0.02f, MarkerKind::cut, 0.9f, ""},     {0.3f, MarkerKind::flash, 1.0f, ""},
                    {0.5, MarkerKind::beat, 0.9f, ""},      {1.0, MarkerKind::beat, 0.4f, ""},
                    {1.1f, MarkerKind::cut, 1.0f, ""},      {1.7f, MarkerKind::flash, 0.6f, ""},
                    {0.4999999, MarkerKind::beat, 0.1f, ""}};
    return song;
}

const char* const kDataOpening = "<script type=\"application/json\" id=\"song-data\">";

// Names with every character that could end or change an element, one row each.
TEST(ViewPage, OutsideTextIsShownAsItIsAndEndsNoElement) {
    // An empty `shown` means the name appears unchanged; only the name that is not UTF-8 differs,
    // with its bad byte replaced.
    const struct {
        const char* name;
        std::string fileName;
        std::string shown;  // as the page shows it
    } cases[] = {
        {"script end", "</script><script>alert(1)</script>.mp3", ""},
        {"comment", "<!-- x --> y.wav", ""},
        {"quotes and ampersand", "\"Tom\" & 'Jerry'.flac", ""},
        {"newline and control", "a\nb\x1B[31m.ogg", ""},
        {"line separators",
         "a\xE2\x80\xA8"
         "b\xE2\x80\xA9.mp3",
         ""},
        {"not UTF-8", "caf\xE9.mp3", "caf\xEF\xBF\xBD.mp3"},
        {"template hole", "{{DATA}}{{SCRIPT}}.wav", ""},
    };
    for (const auto& c : cases) {
        const std::string shown = c.shown.empty() ? c.fileName : c.shown;
        const std::string page = BuildViewPage(SmallSong(c.fileName));
        const std::string block = Element(page, kDataOpening, "</script>");
        // Without a '<' in the block, no tag or comment can begin there, whatever the name holds.
        EXPECT_EQ(block.find('<'), std::string::npos) << c.name;
        EXPECT_EQ(Json::parse(block).at("fileName"), shown) << c.name;
        EXPECT_EQ(Element(page, "<title>", "</title>"), HtmlEscape(shown)) << c.name;
        // The data block, the library and the page's script: three elements, three ends.
        EXPECT_EQ(Count(page, "<script"), 3u) << c.name;
        // A name that got through raw would add its own tags to these counts; "</script><script>"
        // would raise both to 4.
        EXPECT_EQ(Count(page, "</script>"), 3u) << c.name;
        EXPECT_EQ(Count(page, "<!--"), 0u) << c.name;
    }
}

// The page runs only the scripts its policy names, so the two must agree.
TEST(ViewPage, PolicyAllowsExactlyThePagesOwnScripts) {
    const std::string page = BuildViewPage(SmallSong("song.mp3"));
    // The policy sits in a double-quoted attribute, so its text runs up to the next double quote.
    const std::string policy =
        Element(page, "http-equiv=\"Content-Security-Policy\" content=\"", "\"");
    std::size_t scripts = 0;
    // The bare tag matches only the scripts that run; the data blocks carry a type attribute and
    // are passed over.
    for (std::size_t at = page.find("<script>"); at != std::string::npos;
         at = page.find("<script>", at + 1), ++scripts) {
        // 8 is the length of "<script>". The hash covers the exact text between the tags, so even
        // one added space or newline would make the browser refuse the script.
        const std::size_t from = at + 8;
        const std::string script = page.substr(from, page.find("</script>", from) - from);
        EXPECT_NE(policy.find(ScriptHashSource(Sha256Hex(script))), std::string::npos);
    }
    EXPECT_EQ(scripts, 2u);
    // Two hashes for two scripts, each found above, leave no room for a stale entry in the policy.
    EXPECT_EQ(Count(policy, "'sha256-"), 2u) << policy;
    EXPECT_NE(policy.find("default-src 'none'"), std::string::npos) << policy;
}

TEST(ViewPage, DataBlockHoldsTheSongAsTheDataFileHasIt) {
    const ViewSong song = SmallSong("song.mp3");
    const Json data = Json::parse(ViewPageData(song));
    EXPECT_EQ(data["duration"], 2.5);
    // The JSON holds the decimal 119.7, which as a double is not equal to the float 119.7f;
    // narrowing it gives the same float back.
    EXPECT_EQ(static_cast<float>(data["tempo"].get<double>()), 119.7f);
    const auto floats = [](const Json& values) {
        std::vector<float> read;
        for (const auto& v : values) read.push_back(static_cast<float>(v.get<double>()));
        return read;
    };
    // Read back as floats, the hints' times and strengths are the data file's own; the
    // markers go by kind, in their order.
    EXPECT_EQ(floats(data["cuts"]["times"]), (std::vector<float>{0.02f, 1.1f}));
    EXPECT_EQ(floats(data["cuts"]["strengths"]), (std::vector<float>{0.9f, 1.0f}));
    // The third flash hint, at 2.2 s, has no marker, so it is absent here though the summary below
    // counts it.
    EXPECT_EQ(floats(data["flashes"]["times"]), (std::vector<float>{0.3f, 1.7f}));
    // The final 0.5 is the beat at 0.4999999 s: rounded to millionths, and still last because
    // markers are not sorted.
    EXPECT_EQ(data["beats"]["times"], Json::parse("[0.5, 1.0, 0.5]"));
    EXPECT_EQ(floats(data["beats"]["strengths"]), (std::vector<float>{0.9f, 0.4f, 0.1f}));
    EXPECT_EQ(floats(data["loudness"]["values"]), song.data.loudness.value);
    // The summary counts the data file's series (the flash values' shorter one too).
    EXPECT_EQ(data["counts"], Json::parse(R"({"cutHints":4,"flashHints":3,"loudnessPoints":3})"));
    // Peaks are whole thousandths of full scale, so 250 stands for 0.25.
    EXPECT_EQ(data["peaks"]["scale"], 1000);
    EXPECT_EQ(data["peaks"]["max"], Json::parse("[250, 1000, 0]"));
    EXPECT_EQ(data["peaks"]["min"], Json::parse("[-500, -1000, 0]"));
    EXPECT_EQ(data["audio"]["kind"], "none");
}

// Each kind is thinned on its own, so a beat on a cut hint keeps the hint; the closing hint at
// the song's end is left out.
TEST(ViewPage, MarkersAreChosenKindByKind) {
    MusicAnalysisData data;
    data.tempo = 120.0f;
    // Twenty cut hints from 0 to 9.5 s, strong and weak by turns, so a strength limit between 0.3
    // and 1.0 keeps exactly ten.
    for (int i = 0; i < 20; ++i) {
        data.cutHints.time.push_back(0.5f * i);
        data.cutHints.value.push_back(i % 2 == 0 ? 1.0f : 0.3f);
    }
    data.cutHints.time.push_back(10.0f);  // the song's end
    data.cutHints.value.push_back(1.0f);
    // The first flash falls on the cut hint at 0.5 s; with both kept, the counts below show that
    // kinds do not thin each other.
    data.flashHints = {{0.5f, 3.0f}, {0.8f, 0.2f}};
    const auto count = [](const std::vector<Marker>& markers, MarkerKind kind) {
        return std::count_if(markers.begin(), markers.end(),
                             [&](const Marker& m) { return m.kind == kind; });
    };

    const std::vector<Marker> all = ChooseViewMarkers(data, 10.0, DefaultViewChoice(), nullptr);
    // 20 and not 21: the hint at 10.0 s equals the duration passed in and is dropped.
    EXPECT_EQ(count(all, MarkerKind::cut), 20);
    EXPECT_EQ(count(all, MarkerKind::flash), 2);
    EXPECT_GT(count(all, MarkerKind::beat), 0);
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end(),
                               [](const Marker& a, const Marker& b) { return a.time < b.time; }));

    // The editors' thinning, their kinds only when they named them, never their offset.
    MarkerChoice editors;
    // Each field differs from what the page should end up with or must carry over, so the checks
    // show which settings pass through.
    editors.flashes = false;
    editors.minGapSeconds = 2.5;
    editors.offsetSeconds = 0.3;
    // False says the kinds were not named, so all three are shown even though the editors' choice
    // has flashes off.
    const MarkerChoice view = ViewChoice(editors, false);
    EXPECT_TRUE(view.cuts && view.flashes && view.beats);
    EXPECT_EQ(view.minGapSeconds, 2.5);
    EXPECT_EQ(view.offsetSeconds, 0);
    // With the kinds named, the same choice keeps its flashes off.
    EXPECT_FALSE(ViewChoice(editors, true).flashes);

    MarkerChoice strong = DefaultViewChoice();
    // Keeps the ten cuts of strength 1.0 and the flash of 0.8, and drops the cuts of 0.3 and the
    // flash of 0.2. The strong hint at the song's end would make eleven cuts if it were let in.
    strong.minStrength = 0.5f;
    strong.beats = false;
    const std::vector<Marker> chosen = ChooseViewMarkers(data, 10.0, strong, nullptr);
    EXPECT_EQ(count(chosen, MarkerKind::cut), 10);
    EXPECT_EQ(count(chosen, MarkerKind::flash), 1);
    EXPECT_EQ(count(chosen, MarkerKind::beat), 0);
}

// Short songs carry their bins, long ones at most 50 pairs a second, each the extremes of its
// stretch.
TEST(ViewPage, PeaksAreTheEnvelopesAtMostFiftyASecond) {
    constexpr int kRate = 8000;
    WaveformEnvelope envelope(WaveformEnvelope::kPageBinCapacity);
    // At 50 pairs a second each pair covers 8000 / 50 = 160 samples. Sample 100 falls in pair 0
    // and sample 7000 in pair 43, since 7000 / 160 = 43.75.
    std::vector<std::int16_t> second(kRate, 0);
    second[100] = 16384;   // +0.5 early in each second
    second[7000] = -8192;  // -0.25 late
    for (int s = 0; s < 100; ++s) envelope.Feed(second);
    const std::vector<ViewPeak> peaks = ViewPeaks(envelope, 100.0);
    ASSERT_EQ(peaks.size(), 5000u);
    for (std::size_t i = 0; i < peaks.size(); ++i) {
        const std::size_t inSecond = i % 50;  // 160 samples a pair
        // 16384 / 32768 is 0.5, or 500 thousandths; likewise -8192 gives -250. Every other pair
        // must be flat zero, which shows that no extreme leaks into a neighbour.
        EXPECT_EQ(peaks[i].max, inSecond == 0 ? 500 : 0) << i;
        EXPECT_EQ(peaks[i].min, inSecond == 43 ? -250 : 0) << i;
    }
    WaveformEnvelope short_(WaveformEnvelope::kPageBinCapacity);
    short_.Feed(second);
    EXPECT_EQ(ViewPeaks(short_, 1.0).size(), 50u);
    // An envelope that was fed nothing, with a duration of zero, must give no pairs.
    EXPECT_TRUE(ViewPeaks(WaveformEnvelope(64), 0.0).empty());
}

// What a page keeps while decoding does not depend on how the blocks fall, and keeps every
// channel's extremes.
TEST(ViewPage, FeedKeepsTheExtremesWhateverTheBlocks) {
    constexpr int kRate = 8000;
    std::vector<std::int16_t> stereo(2 * 20 * kRate);  // 20 s
    for (std::size_t i = 0; i < stereo.size(); ++i)
        stereo[i] = static_cast<std::int16_t>((i * 7919) % 2001) - 1000;  // within +-1000
    // Samples are interleaved, so an odd index is the right channel. Averaging the channels would
    // roughly halve this spike, and the expected peak of 916 would be missed.
    stereo[2 * 5 * kRate + 1] = 30000;    // the right channel at 5 s
    stereo[2 * 15 * kRate + 3] = -30000;  // the right channel at 15 s
    MusicAnalysisData data;
    // Block sizes are in frames and are used in rotation until the samples run out.
    const auto peaksFedBy = [&](std::vector<std::size_t> blocks) {
        ViewPageFeed feed(kRate);
        for (std::size_t at = 0, k = 0; at < stereo.size(); ++k) {
            // Two samples to a frame keep each block a whole number of frames, so left and right
            // never swap between calls.
            const std::size_t take = std::min(2 * blocks[k % blocks.size()], stereo.size() - at);
            feed.Feed(std::span(stereo).subspan(at, take), 2);
            at += take;
        }
        ViewSong song;
        feed.Finish(data, 20.0, DefaultViewChoice(), song);
        return song.peaks;
    };
    // This block is larger than the song, so it is capped and everything goes in with one call:
    // the reference for the other cuttings.
    const std::vector<ViewPeak> whole = peaksFedBy({stereo.size()});
    ASSERT_EQ(whole.size(), 1000u);
    EXPECT_EQ(peaksFedBy({1, 7, 33, 1000}), whole);
    EXPECT_EQ(peaksFedBy({5}), whole);
    const auto top = std::max_element(whole.begin(), whole.end(),
                                      [](ViewPeak a, ViewPeak b) { return a.max < b.max; });
    const auto bottom = std::min_element(whole.begin(), whole.end(),
                                         [](ViewPeak a, ViewPeak b) { return a.min < b.min; });
    EXPECT_EQ(top->max, 916);  // 30000 / 32768, in thousandths
    // At 50 pairs a second, 5 s is pair 250 and 15 s is pair 750.
    EXPECT_EQ(top - whole.begin(), 250);
    EXPECT_EQ(bottom->min, -916);
    EXPECT_EQ(bottom - whole.begin(), 750);
}

// Each stretch's extremes, wherever they lie in it, whatever the count of stretches (eight
// are reduced together, the rest one by one).
TEST(ViewPage, StretchExtremesAreEachStretchsLowestAndHighest) {
    // Twenty covers two full groups of eight and a remainder of four, and the loop over counts
    // passes every remainder on the way.
    constexpr std::size_t kMost = 20;
    std::vector<std::int16_t> samples(kMost * kPageStretch);
    std::uint32_t noise = 99;
    for (std::int16_t& sample : samples) {
        noise = noise * 1664525u + 1013904223u;
        // The top 12 bits, shifted to -2048..2047, leave the values planted below outside the
        // noise.
        sample = static_cast<std::int16_t>(static_cast<int>(noise >> 20) - 2048);
    }
    for (std::size_t s = 0; s < kMost; ++s) {  // the extremes of the type, in a moving place
        samples[s * kPageStretch + (7 * s) % kPageStretch] = s % 2 ? INT16_MIN : INT16_MAX;
        // This may land on the place just written and replace it. That does no harm, as the
        // expected values are read from the finished samples.
        samples[s * kPageStretch + (11 * s + 5) % kPageStretch] = s % 3 ? -3000 : 3000;
    }
    for (std::size_t count = 0; count <= kMost; ++count) {
        // Each stretch yields two values, lowest then highest. The extra element is a guard that
        // must still read 12345 afterwards; with a count of zero it is the only one.
        std::vector<std::int16_t> pairs(2 * count + 1, 12345);  // one past the end, untouched
        StretchExtremes(samples.data(), count, pairs.data());
        for (std::size_t s = 0; s < count; ++s) {
            const auto begin = samples.begin() + static_cast<std::ptrdiff_t>(s * kPageStretch);
            const auto [low, high] = std::minmax_element(begin, begin + kPageStretch);
            EXPECT_EQ(pairs[2 * s], *low) << count << " stretches, stretch " << s;
            EXPECT_EQ(pairs[2 * s + 1], *high) << count << " stretches, stretch " << s;
        }
        EXPECT_EQ(pairs.back(), 12345) << count;
    }
}

TEST(ViewPage, LinksArePathsFromThePagePercentEncoded) {
    tavlotest::TempDir dir;
    const fs::path root = dir.path();
    // The test creates none of these files, so the links have to come from the paths alone.
    const struct {
        fs::path page;
        fs::path target;
        std::string link;
    } cases[] = {
        {root / "song.html", root / "song.mp3", "song.mp3"},
        {root / "pages/song.html", root / "music/a b/#1 100%?.flac",
         "../music/a%20b/%231%20100%25%3F.flac"},
        {root / "index.html", root / "pages/caf\xC3\xA9.html", "pages/caf%C3%A9.html"},
        {root / "deep/er/x.html", root / "x.wav", "../../x.wav"},
        {root / "a/x.html", root / "a/./b/../y:z.wav", "y%3Az.wav"},
    };
    // Separators stay as they are and other bytes are encoded one by one, so a two-byte letter
    // gives two escapes. The colon matters as well: a link starting "y:" would be read as a URL
    // scheme. "a/./b/../" is reduced to "a/" before the paths are compared.
    for (const auto& c : cases) EXPECT_EQ(ViewLink(c.page, c.target), c.link) << c.link;
}

TEST(ViewPage, AudioIsLinkedEmbeddedOrLeftOut) {
    tavlotest::TempDir dir;
    const fs::path page = dir.path() / "pages/song.html";
    const fs::path mp3 = dir.path() / "song.mp3";
    const fs::path wav = dir.path() / "song.wav";
    const fs::path fifo = dir.path() / "stream.mp3";
    // The length is given because the bytes include a NUL, at which a plain literal would end. The
    // temporary stream closes at the end of the statement, so the file is complete before it is
    // read.
    std::ofstream(mp3, std::ios::binary) << std::string("ID3\0\x01\xFF", 6);
    std::ofstream(wav, std::ios::binary) << "RIFF";
    // Opening a FIFO to read waits for a writer, and none ever comes here, so code that tried to
    // read it would hang the test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    const ViewAudio linked = ChooseViewAudio(ViewAudioMode::kLink, page, mp3);
    EXPECT_EQ(linked.kind, ViewAudio::Kind::kLink);
    EXPECT_EQ(linked.link, "../song.mp3");
    const ViewAudio embedded = ChooseViewAudio(ViewAudioMode::kEmbed, page, mp3);
    EXPECT_EQ(embedded.kind, ViewAudio::Kind::kEmbedded);
    EXPECT_EQ(embedded.mimeType, "audio/mpeg");
    EXPECT_EQ(embedded.bytes, std::string("ID3\0\x01\xFF", 6));
    EXPECT_NE(embedded.note.find("6 bytes"), std::string::npos) << embedded.note;
    EXPECT_EQ(ChooseViewAudio(ViewAudioMode::kNone, page, mp3).kind, ViewAudio::Kind::kNone);
    // Nothing to link: the demo song, standard input, a FIFO.
    EXPECT_EQ(ChooseViewAudio(ViewAudioMode::kLink, page, std::nullopt).kind,
              ViewAudio::Kind::kNone);
    EXPECT_EQ(ChooseViewAudio(ViewAudioMode::kLink, page, fifo).kind, ViewAudio::Kind::kNone);
    // Embedding takes a file browsers play as it is; any other song compressed by the host.
    const struct {
        // The missing file has an mp3 name yet needs compressing: the extension alone does not
        // make a song embeddable as it is.
        std::optional<fs::path> song;
        bool compressing;
    } songs[] = {{mp3, false},
                 {wav, true},
                 {dir.path() / "gone.mp3", true},
                 {fifo, true},
                 {std::nullopt, true}};
    // Four raw bytes and " webm" make the 9 bytes that the note is checked for.
    const CompressedSong webm{"\x1A\x45\xDF\xA3 webm", "audio/webm"};
    for (const auto& c : songs) {
        const std::string name = c.song ? c.song->filename().string() : "no file";
        EXPECT_EQ(EmbedNeedsCompressing(ViewAudioMode::kEmbed, c.song), c.compressing) << name;
        EXPECT_FALSE(EmbedNeedsCompressing(ViewAudioMode::kLink, c.song)) << name;
        // The mp3 is embedded as it is, which was checked above; the rest need the compressed
        // song.
        if (!c.compressing) continue;
        // Without the compressed song this must fail loudly and not fall back to a page without
        // audio.
        EXPECT_THROW(ChooseViewAudio(ViewAudioMode::kEmbed, page, c.song), ViewError) << name;
        const ViewAudio compressed = ChooseViewAudio(ViewAudioMode::kEmbed, page, c.song, &webm);
        EXPECT_EQ(compressed.kind, ViewAudio::Kind::kEmbedded) << name;
        EXPECT_EQ(compressed.mimeType, "audio/webm") << name;
        EXPECT_EQ(compressed.bytes, webm.bytes) << name;
        EXPECT_NE(compressed.note.find("Opus, 9 bytes"), std::string::npos) << compressed.note;
    }
    // One byte over the limit, so the limit applies to the compressed song too.
    const CompressedSong huge{std::string(kMostEmbeddedAudioBytes + 1, 'x'), "audio/webm"};
    EXPECT_THROW(ChooseViewAudio(ViewAudioMode::kEmbed, page, wav, &huge), ViewError);

    // The embedded song travels as Base64 in a block of its own, outside the data block.
    ViewSong song = SmallSong("song.mp3");
    song.audio = embedded;
    const std::string built = BuildViewPage(song);
    EXPECT_EQ(Element(built, "<script type=\"text/plain\" id=\"audio-data\">", "</script>"),
              Base64(embedded.bytes));
    // The data block carries the size only; the Base64 text is not repeated there.
    EXPECT_EQ(Json::parse(Element(built, kDataOpening, "</script>"))["audio"]["bytes"], 6);
}

TEST(ViewPage, IndexListsTheSongsEscaped) {
    const std::string index =
        BuildViewIndex({{"</script><b>x</b>.mp3", "x.mp3.html", 61.5, 120.0f, 10, 4, 123},
                        {"caf\xE9.wav", "caf%E9.wav.html", 3.0, 95.5f, 2, 0, 6}});
    const std::string block =
        Element(index, "<script type=\"application/json\" id=\"index-data\">", "</script>");
    // The first name holds a closing script tag, which must not show up raw in the block.
    EXPECT_EQ(block.find('<'), std::string::npos);
    const Json rows = Json::parse(block);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["name"], "</script><b>x</b>.mp3");
    EXPECT_EQ(rows[0]["page"], "x.mp3.html");
    EXPECT_EQ(rows[0]["cuts"], 10);
    EXPECT_EQ(rows[1]["name"], "caf\xEF\xBF\xBD.wav");
    EXPECT_EQ(static_cast<float>(rows[1]["tempo"].get<double>()), 95.5f);
    // One end for the rows and one for the index's script; a raw name would add a third.
    EXPECT_EQ(Count(index, "</script>"), 2u);
}

TEST(ViewPage, TextForms) {
    EXPECT_EQ(Base64(""), "");
    // One, two and three bytes cover both paddings and the case with none.
    EXPECT_EQ(Base64("f"), "Zg==");
    EXPECT_EQ(Base64("fo"), "Zm8=");
    EXPECT_EQ(Base64("foo"), "Zm9v");
    EXPECT_EQ(Base64(std::string("\xFF\xFE\x00", 3)), "//4A");
    // The raw string holds a backslash and "u2028" as plain characters: an escape already in the
    // JSON passes through and is not escaped again.
    EXPECT_EQ(ScriptSafeJson(R"({"a":"</script>&<!--\u2028"})"),
              R"({"a":"\u003c/script\u003e\u0026\u003c!--\u2028"})");
    // U+2027 differs from the two separators only in its last byte and must stay, so all three
    // bytes have to be compared.
    EXPECT_EQ(ScriptSafeJson("\"\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xA7\""),
              "\"\\u2028\\u2029\xE2\x80\xA7\"");
    // A filled-in value is not searched for holes again, so "{{Y}}" coming from X stays as text. A
    // hole with no value, like Z, becomes empty.
    EXPECT_EQ(FillTemplate("a{{X}}b{{Y}}c{{Z}}", {{"X", "{{Y}}"}, {"Y", "2"}}), "a{{Y}}b2c");
    // The digest of "abc", Base64.
    EXPECT_EQ(ScriptHashSource(Sha256Hex("abc")),
              "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
}

}  // namespace
