// The marker files in the programs that read them: melt loads and renders the Shotcut and
// the Kdenlive projects to the song's own sound and keeps every Shotcut marker through its
// XML consumer; Kdenlive's guides land on their frames; ffmpeg muxes the chapters into
// Matroska, where ffprobe shows each at its millisecond; ffmpeg reads the WebVTT cues.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

#include "AudioFiles.h"
#include "MarkerReading.h"
#include "MeltRun.h"
#include "TestSupport.h"
#include "markers/MarkerFormat.h"
#include "markers/MltXml.h"
#include "markers/Timecode.h"

namespace {

using namespace markertest;
using hosttest::Quoted;
using hosttest::RunCommand;
namespace fs = std::filesystem;

// The tone, the render and the size checks all count at this rate, so a change here must also
// reach the frequency=48000 given to melt in ExpectRendersTheSong.
constexpr int kSongRate = 48000;  // MLT's own rate: its render does not resample
// Sets the tone's length, the documents' songSeconds and the end of the last chapter. It must stay
// above 1.96, the time of the last marker in Document().
constexpr double kSongSeconds = 2.0;

// The 16-bit samples of a WAV file's data chunk.
std::vector<int16_t> WavSamples(const fs::path& path) {
    // Walks the RIFF chunks until the data chunk: 12 bytes of file header, then per chunk a 4-byte
    // id, a 4-byte size and the payload. A file without a data chunk gives an empty vector.
    const std::string bytes = tavlotest::ReadFile(path);
    std::vector<int16_t> samples;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (bytes.compare(at, 4, "data") == 0) {
            // The size in the header is capped at the bytes that really follow it, so the copy
            // below stays inside the string. The samples stay interleaved: 4 bytes of stereo sound
            // give 2 entries, left and right.
            const size_t count = std::min<size_t>(size, bytes.size() - at - 8) / 2;
            samples.resize(count);
            std::memcpy(samples.data(), bytes.data() + at + 8, count * 2);
            break;
        }
        // RIFF pads a chunk of odd size with one byte that its size does not count: a 5-byte
        // payload moves the position by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return samples;
}

// Lays out a small project tree for a test: the song in music/, the marker files beside it in
// edit/. A test builds a Document at some rate, writes it in one format, and hands the path to a
// real program or a reader of markertest. The space in the song's name has to survive the XML and
// the command lines.
class MarkerReadersTest : public testing::Test {
  protected:
    // Both folders are made here because an output stream does not create missing directories.
    // When the tone cannot be made, the fatal failure keeps GoogleTest from running the test body.
    void SetUp() override {
        fs::create_directories(m_dir / "music");
        m_song = m_dir / "music" / "the song.wav";
        ASSERT_TRUE(hosttest::MakeTone(m_song, kSongSeconds, kSongRate, 2, "-c:a pcm_s16le"));
        fs::create_directories(m_dir / "edit");
    }

    // Seven markers in rising time order. 0.0 and 0.013 are less than one frame apart even at 60
    // fps (16.7 ms), and the tests still expect both back, so a writer may not merge close
    // markers.
    MarkerDocument Document(const FrameRate& fps) const {
        MarkerDocument document;
        document.fps = fps;
        document.songSeconds = kSongSeconds;
        document.songPath = m_song.string();
        // Relative to edit/, where Write() puts the files; moving either folder breaks this path.
        document.songRelativePath = "../music/the song.wav";
        // Times off the frame grid, so that every rate rounds some of them.
        const double times[] = {0.0, 0.013, 0.5, 0.7777, 1.0, 1.2345, 1.96};
        int i = 0;
        for (const double time : times) {
            // The kind uses i before the increment and the strength uses it after: the third
            // marker (0.5 s) gets kind 2 and strength 0.3. The strengths thus run from 0.1 to 0.7,
            // never zero.
            const MarkerKind kind = static_cast<MarkerKind>(i % 3);
            const float strength = 0.1f * static_cast<float>(++i);
            document.markers.push_back({time, kind, strength, MarkerText(kind, strength)});
        }
        return document;
    }

    fs::path Write(MarkerFormat format, const MarkerDocument& document) const {
        // The name depends on the format alone, so a loop over rates overwrites the same file and
        // has to finish with one before writing the next.
        const fs::path path = m_dir / "edit" / (std::string("markers.") + MarkerFormatName(format));
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // another program opens the path.
        std::ofstream(path, std::ios::binary) << FormatMarkers(format, document);
        return path;
    }

    // melt renders the project to PCM; its sound is the song's (the mix transition sums in
    // float, which may move a sample by one step) and anything after it is silence.
    void ExpectRendersTheSong(const fs::path& project) const {
        // Compares the two files sample by sample. The ASSERTs leave this helper only; the calling
        // test goes on after a failure here.
        const fs::path rendered = m_dir / "rendered.wav";
        const auto run = hosttest::RunMelt({project,
                                            "avformat",
                                            rendered,
                                            "acodec=pcm_s16le vn=1 frequency=48000 channels=2",
                                            {}});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::vector<int16_t> song = WavSamples(m_song);
        const std::vector<int16_t> sound = WavSamples(rendered);
        ASSERT_EQ(song.size(), static_cast<size_t>(kSongSeconds * kSongRate * 2));
        // Must come before the subtraction below, which is unsigned and would wrap for a shorter
        // render. The limit there is 96000 / 23 = 4173 samples; a frame at 23.976 fps, the slowest
        // rate, is about 4004.
        ASSERT_GE(sound.size(), song.size());
        // At most one frame of the project's rate more than the song.
        EXPECT_LE(sound.size() - song.size(), static_cast<size_t>(kSongRate * 2 / 23));
        // The difference of two int16_t is computed as int, so even opposite extremes do not
        // overflow. Keeping the largest one gives a single failure instead of one per sample.
        int worst = 0;
        for (size_t i = 0; i < song.size(); ++i)
            worst = std::max(worst, std::abs(song[i] - sound[i]));
        EXPECT_LE(worst, 1);
        for (size_t i = song.size(); i < sound.size(); ++i) ASSERT_EQ(sound[i], 0) << i;
    }

    tavlotest::TempDir m_dir;
    fs::path m_song;
};

// Checks the project twice per rate: the text as written, through XPath, and then what melt writes
// after loading it, so a marker that melt drops or alters shows up.
TEST_F(MarkerReadersTest, MeltRendersTheShotcutProjectAndKeepsEveryMarker) {
    for (const char* text : kEditorRates) {
        SCOPED_TRACE(text);
        const FrameRate fps = RateNamed(text);
        const MarkerDocument document = Document(fps);
        const fs::path project = Write(MarkerFormat::mlt, document);
        const std::string written = tavlotest::ReadFile(project);
        // Shotcut's main tractor is the project's last; it carries shotcut = 1.
        EXPECT_EQ(XPathText(written, "string(/mlt/tractor[last()]/@id)"), "tractor0");
        EXPECT_EQ(XPathText(written, "string(/mlt/tractor[last()]/property[@name='shotcut'])"),
                  "1");
        EXPECT_EQ(XPathText(written,
                            "count(/mlt/tractor[last()]/properties"
                            "[@name='shotcut:markers']/properties)"),
                  std::to_string(document.markers.size()));
        // One fractional and one whole rate are rendered to sound; the other rates are checked
        // through the XML alone.
        if (fps == FrameRate{30000, 1001} || fps == FrameRate{25, 1}) ExpectRendersTheSong(project);
        const auto melted = MeltXml(project, m_dir.path());
        ASSERT_TRUE(melted.has_value());
        const auto markers = ShotcutMarkersIn(*melted);
        ASSERT_TRUE(markers.has_value());
        ASSERT_EQ(markers->size(), document.markers.size());
        // Indexed by the numeric value of MarkerKind, so the order has to follow the enum.
        const char* colours[] = {"#ff0000", "#ffff00", "#00ff00"};
        for (size_t i = 0; i < markers->size(); ++i) {
            const Marker& expected = document.markers[i];
            const ReadMarker& marker = (*markers)[i];
            EXPECT_EQ(marker.text, expected.text);
            // A marker is a point in time, so its start and end clocks are the same text.
            EXPECT_EQ(marker.start, marker.end);
            EXPECT_EQ(marker.color, colours[static_cast<int>(expected.kind)]);
            // The clock reads back as the marker's frame at the project's rate.
            const double seconds = std::stoi(marker.start.substr(0, 2)) * 3600.0 +
                                   std::stoi(marker.start.substr(3, 2)) * 60.0 +
                                   std::stod(marker.start.substr(6));
            // Frames are compared, not seconds: 0.7777 s at 25 fps is 19.44 frames, so a clock
            // that names a whole frame cannot equal the marker's own time.
            EXPECT_EQ(fps.FrameAt(seconds), fps.FrameAt(expected.time)) << marker.start;
        }
    }
}

// The guides, categories and profile name are read from the written project itself; melt takes
// part only in the two renders.
TEST_F(MarkerReadersTest, MeltRendersTheKdenliveProjectWithGuidesOnTheirFrames) {
    for (const char* text : kEditorRates) {
        SCOPED_TRACE(text);
        const FrameRate fps = RateNamed(text);
        const MarkerDocument document = Document(fps);
        const fs::path project = Write(MarkerFormat::kdenlive, document);
        const std::string written = tavlotest::ReadFile(project);
        if (fps == FrameRate{30000, 1001} || fps == FrameRate{25, 1}) ExpectRendersTheSong(project);
        EXPECT_EQ(MainBinProperty(written, "kdenlive:docproperties.version"), "1.04");
        EXPECT_EQ(MainBinProperty(written, "kdenlive:docproperties.kdenliveversion"), "22.12.3");
        const auto profile = MainBinProperty(written, "kdenlive:docproperties.profile");
        ASSERT_TRUE(profile.has_value());
        EXPECT_EQ(*profile, MltProfileName(fps));
        // MLT knows the profile by that name, at the same rate.
        const std::string profileFile =
            tavlotest::ReadFile(fs::path("/usr/share/mlt-7/profiles") / *profile);
        // The newline ends the number: without it, a search for frame_rate_num=30 would also match
        // frame_rate_num=30000.
        EXPECT_NE(profileFile.find("frame_rate_num=" + std::to_string(fps.num) + "\n"),
                  std::string::npos);
        EXPECT_NE(profileFile.find("frame_rate_den=" + std::to_string(fps.den) + "\n"),
                  std::string::npos);
        const auto guides = KdenliveGuidesIn(written);
        ASSERT_TRUE(guides.has_value());
        ASSERT_EQ(guides->size(), document.markers.size());
        for (size_t i = 0; i < guides->size(); ++i) {
            const Marker& expected = document.markers[i];
            EXPECT_EQ((*guides)[i].text, expected.text);
            // A guide's position is a frame number, not a time: 0.5 s at 24 fps is "12".
            EXPECT_EQ((*guides)[i].start, std::to_string(fps.FrameAt(expected.time)));
            EXPECT_EQ((*guides)[i].color, std::to_string(static_cast<int>(expected.kind)));
        }
        // Each guide's category is named after its kind and shown in the kind's colour, as
        // Shotcut shows the markers (Kdenlive's defaults would be "Category 1" in purple).
        const auto categories = KdenliveGuideCategoriesIn(written);
        ASSERT_TRUE(categories.has_value());
        const char* kinds[] = {"cut", "flash", "beat"};
        const char* colours[] = {"#ff0000", "#ffff00", "#00ff00"};
        for (const ReadMarker& guide : *guides) {
            // Joins the two lists: a guide's color field holds its type and a category's start
            // field holds its index, both as decimal text.
            const auto category =
                std::find_if(categories->begin(), categories->end(),
                             [&](const ReadMarker& c) { return c.start == guide.color; });
            ASSERT_NE(category, categories->end()) << "no category " << guide.color;
            const int type = std::stoi(guide.color);
            EXPECT_EQ(category->text, kinds[type]);
            EXPECT_EQ(category->color, colours[type]);
        }
    }
}

TEST_F(MarkerReadersTest, FfmpegMuxesEveryChapterAtItsMillisecond) {
    // Chapters are checked in milliseconds, so the default frame rate serves here.
    const MarkerDocument document = Document(FrameRate{});
    const fs::path chapters = Write(MarkerFormat::ffmeta, document);
    const fs::path video = m_dir / "with chapters.mkv";
    // Input 0 is the song and input 1 the chapter file; the 1 in -map_metadata and -map_chapters
    // refers to that order.
    ASSERT_TRUE(hosttest::RunFfmpeg("-i " + Quoted(m_song) + " -i " + Quoted(chapters) +
                                    " -map 0:a -map_metadata 1 -map_chapters 1 -c:a copy " +
                                    Quoted(video)));
    const auto read = FfprobeChapters(video);
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->size(), document.markers.size());
    for (size_t i = 0; i < read->size(); ++i) {
        const long long start = std::llround(document.markers[i].time * 1000);
        // A chapter lasts until the next one starts, and the last until the song ends: the one at
        // 0.7777 s runs from 778 to 1000, the one at 1.96 s from 1960 to 2000.
        const long long end = i + 1 < read->size()
                                  ? std::llround(document.markers[i + 1].time * 1000)
                                  : std::llround(kSongSeconds * 1000);
        EXPECT_EQ((*read)[i].text, document.markers[i].text);
        EXPECT_EQ((*read)[i].start, std::to_string(start));
        EXPECT_EQ((*read)[i].end, std::to_string(end));
    }
}

TEST_F(MarkerReadersTest, FfmpegReadsOneFrameCues) {
    for (const char* text : {"25", "59.94"}) {
        const FrameRate fps = RateNamed(text);
        const MarkerDocument document = Document(fps);
        const auto cues = FfmpegCues(Write(MarkerFormat::vtt, document));
        ASSERT_TRUE(cues.has_value());
        ASSERT_EQ(cues->size(), document.markers.size());
        for (size_t i = 0; i < cues->size(); ++i) {
            const double time = document.markers[i].time;
            std::string start = FormatClock(time);
            // A cue lasts one frame: at 25 fps the one at 0.5 s runs from 00:00:00,500 to
            // 00:00:00,540.
            std::string end = FormatClock(time + 1.0 / fps.Fps());
            // Character 8 of HH:MM:SS.mmm is the decimal point, which SubRip writes as a comma.
            start[8] = end[8] = ',';
            EXPECT_EQ((*cues)[i].text, document.markers[i].text);
            EXPECT_EQ((*cues)[i].start, start);
            EXPECT_EQ((*cues)[i].end, end);
            // The frame must survive the rounding to milliseconds, or the cue would have no
            // length.
            EXPECT_NE(start, end);
        }
    }
}

}  // namespace
