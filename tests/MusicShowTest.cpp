// musicshow run as a user runs it, judged by what it made: the video decoded with FFmpeg
// frame by frame (solid-colour pictures, so every cut is a change of colour and every flash a
// brighter frame), its sound against the song, and the project rendered again by melt.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>

#include "AudioFiles.h"
#include "ChildProcess.h"
#include "MeltRun.h"
#include "TestSupport.h"

namespace fs = std::filesystem;
using hosttest::Quoted;
using hosttest::RunCommand;
using hosttest::RunFfmpeg;
using nlohmann::json;

namespace {

// DecodedSound asks FFmpeg for 44100 as literal text, so a change here must be made there too, or
// BestLag would compare sounds of different rates.
constexpr int kRate = 44100;
constexpr double kSongSeconds = 6.0;
// The tests that count on this value pass no --fps, so they also check that it is the program's
// default: 6.0 s * 25 makes 150 frames.
constexpr double kFps = 25.0;
// A video frame's worth of sound, and AAC's one frame of priming.
constexpr double kAacFrameSeconds = 1024.0 / kRate;

// A song of a quiet noise floor with drum-like hits (a low thump and a hiss) at known times.
std::vector<int16_t> HitSong(double seconds, int channels) {
    // Neighbouring hits are at least 0.6 s apart and each lasts 0.12 s, so they never overlap. A
    // hit past the end of a shorter song adds nothing: a song of 1.0 s keeps only the one at 0.6
    // s. A longer song is only noise floor after the last hit.
    const std::vector<double> hits{0.6, 1.45, 2.4, 3.0, 3.9, 4.5, 5.2};
    std::vector<double> mono(size_t(seconds * kRate));
    uint32_t noise = 12345;
    auto white = [&] {
        // The fixed seed and the wrapping unsigned arithmetic give the same song on every run. The
        // top 24 bits of the state are scaled to at least -1 and below 1.
        noise = noise * 1664525u + 1013904223u;
        return double(noise >> 8) / double(1u << 24) * 2.0 - 1.0;
    };
    for (double& s : mono) s = 0.005 * white();
    for (size_t k = 0; k < hits.size(); ++k) {
        const size_t at = size_t(hits[k] * kRate);
        for (size_t i = 0; i < size_t(0.12 * kRate) && at + i < mono.size(); ++i) {
            const double t = double(i) / kRate;
            // The hit has faded to e^-4, about 2 % of its start, when the loop ends after 0.12 s,
            // so it stops without a second audible edge that could pass for a hit.
            const double decay = std::exp(-t / 0.03);
            mono[at + i] += decay * (0.6 * std::sin(2 * M_PI * 90 * t) + 0.35 * white());
        }
    }
    // The samples are interleaved, with the same value in each channel. Clamping to 1 and scaling
    // by 30000 keeps every value inside 16 bits, so the cast cannot wrap.
    std::vector<int16_t> pcm;
    for (double s : mono)
        for (int c = 0; c < channels; ++c)
            pcm.push_back(int16_t(std::lround(std::clamp(s, -1.0, 1.0) * 30000)));
    return pcm;
}

// Channel values are means on the 0 to 255 scale of rgb24.
struct Frame {
    double r = 0, g = 0, b = 0;
    // Gives 0 for red, 1 for green and 2 for blue. Ties go to the earlier channel, so a black
    // frame counts as red; tests that look for black read the red level instead.
    int Dominant() const { return r >= g && r >= b ? 0 : g >= b ? 1 : 2; }
    double Brightness() const { return (r + g + b) / 3; }
};

// The mean colour of an 8x8 square at (x, y) (fractions of the frame) of every frame.
std::vector<Frame> FrameColours(const fs::path& video, double x = 0.5, double y = 0.5) {
    char crop[96];
    // The offsets scale the room left beside the square, so 0 and 1 touch the edges and the square
    // never leaves the picture. At 320x180 the default 0.5 starts it at (156, 86). Quoted keeps
    // the shell from reading the parentheses.
    std::snprintf(crop, sizeof crop, "crop=8:8:(iw-8)*%g:(ih-8)*%g", x, y);
    const auto result = RunCommand("ffmpeg -nostdin -v error -i " + Quoted(video) + " -vf " +
                                   Quoted(crop) + " -f rawvideo -pix_fmt rgb24 -");
    // This has to be an EXPECT, because gtest's ASSERT macros return without a value and do not
    // compile in a function that returns one. After a failed decode the caller gets whatever
    // frames came out, perhaps none.
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::vector<Frame> frames;
    constexpr size_t kFrameBytes = 8 * 8 * 3;
    // Raw video has no headers: every 192 bytes are one frame, so the index in the result is the
    // frame number. An incomplete frame at the end is dropped.
    for (size_t at = 0; at + kFrameBytes <= result.out.size(); at += kFrameBytes) {
        Frame frame;
        for (size_t p = 0; p < 64; ++p) {
            // Plain char may be signed, and without the cast a level of 255 would be added as -1.
            frame.r += static_cast<unsigned char>(result.out[at + p * 3]) / 64.0;
            frame.g += static_cast<unsigned char>(result.out[at + p * 3 + 1]) / 64.0;
            frame.b += static_cast<unsigned char>(result.out[at + p * 3 + 2]) / 64.0;
        }
        frames.push_back(frame);
    }
    return frames;
}

// The frames on which the dominant colour changes.
std::vector<int64_t> ColourChanges(const std::vector<Frame>& frames) {
    std::vector<int64_t> changes;
    // The index recorded is the first frame of the new colour, which is how a shot's "frame" is
    // counted, so the two lists compare directly. A cut between two shots of the same dominant
    // colour would not show up, so the tests need neighbouring shots to differ.
    for (size_t i = 1; i < frames.size(); ++i)
        if (frames[i].Dominant() != frames[i - 1].Dominant()) changes.push_back(int64_t(i));
    return changes;
}

// The frames clearly brighter than their shot's usual brightness.
std::set<int64_t> BrightFrames(const std::vector<Frame>& frames, const json& shots) {
    std::set<int64_t> bright;
    // Each shot gets its own reference, since the pictures differ in brightness: pure red averages
    // 85, while the green 0x00C000 averages 64.
    for (const json& shot : shots) {
        const int64_t first = shot["frame"], length = shot["frames"];
        std::vector<double> levels;
        for (int64_t f = first; f < first + length && f < int64_t(frames.size()); ++f)
            levels.push_back(frames[size_t(f)].Brightness());
        if (levels.empty()) continue;
        // The median is taken from a copy because nth_element reorders its input, and the index in
        // levels must still give the frame. A median ignores the flash itself as long as flashes
        // fill less than half of the shot; a mean would be pulled up by it.
        std::vector<double> sorted = levels;
        std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
        const double usual = sorted[sorted.size() / 2];
        for (size_t i = 0; i < levels.size(); ++i)
            if (levels[i] > usual + 20) bright.insert(first + int64_t(i));
    }
    return bright;
}

std::vector<int16_t> DecodedSound(const fs::path& video) {
    // The sound is brought to one channel at the song's rate to match m_songMono sample for
    // sample. The bytes are copied straight into int16_t, which holds on a little-endian machine.
    const auto result = RunCommand("ffmpeg -nostdin -v error -i " + Quoted(video) +
                                   " -map 0:a -ac 1 -ar 44100 -f s16le -");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::vector<int16_t> samples(result.out.size() / 2);
    std::memcpy(samples.data(), result.out.data(), samples.size() * 2);
    return samples;
}

// The lag (in samples, of `heard` behind `song`) at which they agree best around their loud
// moments, and how well they agree there (the normalised correlation).
std::pair<int, double> BestLag(const std::vector<int16_t>& song,
                               const std::vector<int16_t>& heard) {
    constexpr int kMaxLag = 4096;
    int bestLag = 0;
    double best = -1;
    for (int lag = -kMaxLag; lag <= kMaxLag; lag += 1) {
        double sum = 0, songPower = 0, heardPower = 0;
        // Starting at kMaxLag keeps j from going below zero at the most negative lag, and stopping
        // as far from the end does the same for late lags. Taking every seventh sample cuts the
        // work of trying 8193 lags.
        for (size_t i = size_t(kMaxLag); i + size_t(kMaxLag) < song.size(); i += 7) {
            // A positive lag means the heard sound is late: at lag 1024, song[i] is compared with
            // heard[i + 1024].
            const size_t j = size_t(int64_t(i) + lag);
            if (j >= heard.size()) break;
            sum += double(song[i]) * heard[j];
            songPower += double(song[i]) * song[i];
            heardPower += double(heard[j]) * heard[j];
        }
        // Dividing by both powers makes the score independent of loudness, with 1 for a perfect
        // match. The small addend avoids dividing by zero when either side is silent, which then
        // scores 0.
        const double score = sum / std::sqrt(songPower * heardPower + 1e-9);
        if (score > best) best = score, bestLag = lag;
    }
    return {bestLag, best};
}

// Every test starts from its own directory holding the song and three single-colour pictures. The
// picture colours are what let FrameColours tell which picture a video frame shows.
class MusicShowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::vector<int16_t> song = HitSong(kSongSeconds, 2);
        hosttest::WriteWav16(m_dir / "song.wav", song, kRate, 2);
        // Averaging the pair mirrors the mono mix that DecodedSound asks of FFmpeg. The sum is
        // computed as int, so two loud samples do not overflow.
        for (size_t i = 0; i < song.size(); i += 2)
            m_songMono.push_back(int16_t((song[i] + song[i + 1]) / 2));
        // Solid colours of three sizes and orientations, in three formats.
        ASSERT_TRUE(
            RunFfmpeg("-f lavfi -i color=red:s=64x48 -frames:v 1 " + Quoted(m_dir / "1red.png")));
        ASSERT_TRUE(RunFfmpeg("-f lavfi -i color=0x00C000:s=40x90 -frames:v 1 " +
                              Quoted(m_dir / "2green.jpg")));
        ASSERT_TRUE(RunFfmpeg("-f lavfi -i color=blue:s=200x100 -frames:v 1 " +
                              Quoted(m_dir / "3blue.webp")));
    }

    // The arguments become part of a shell command line, so callers must pass every path through
    // Quoted. The song comes first, then pictures, clips or a folder of them.
    hosttest::CommandResult Show(const std::string& arguments) {
        return RunCommand(std::string(MUSICSHOW_PROGRAM) + " " + arguments);
    }
    std::string Pictures() const {
        return Quoted(m_dir / "1red.png") + " " + Quoted(m_dir / "2green.jpg") + " " +
               Quoted(m_dir / "3blue.webp");
    }

    tavlotest::TempDir m_dir;
    std::vector<int16_t> m_songMono;
};

// The JSON from --print-cuts is the expectation, and everything else is measured against it: the
// colours and brightness of the video, its sound, the markers in the project, and melt's own
// render of that project. A disagreement therefore shows which of the outputs left the plan.
TEST_F(MusicShowTest, CutsFlashesAndSoundAreWhereTheyWereChosen) {
    const fs::path video = m_dir / "show.mp4", project = m_dir / "show.mlt";
    const auto run = Show(Quoted(m_dir / "song.wav") + " " + Pictures() + " -o " + Quoted(video) +
                          " --project " + Quoted(project) +
                          " --size 320x180 --print-cuts -q --min-shot 0.6 --max-shot 2.5");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // With -q a successful run must print nothing on standard error, and standard output must hold
    // the JSON alone, or the parse below fails.
    EXPECT_EQ(run.err, "");
    const json cuts = json::parse(run.out);
    const int64_t total = cuts["frames"];
    EXPECT_EQ(total, int64_t(kSongSeconds * kFps));
    const json& shots = cuts["shots"];
    // 6 s in shots of at most 2.5 s: at least three.
    ASSERT_GE(shots.size(), 3u);
    // 0.6 s at 25 frames a second is 15 frames; 2.5 s is 62.5, which is rounded up to 63.
    EXPECT_EQ(cuts["minShotFrames"], 15);
    EXPECT_EQ(cuts["maxShotFrames"], 63);

    // Every shot within its bounds; every cut a change of colour, and no other change.
    std::vector<int64_t> chosen;
    for (const json& shot : shots) {
        EXPECT_GE(shot["frames"], cuts["minShotFrames"]);
        EXPECT_LE(shot["frames"], cuts["maxShotFrames"]);
        // The shot at frame 0 opens the video and is no cut, so it is left out of the list that
        // ColourChanges must reproduce.
        if (shot["frame"] != 0) chosen.push_back(shot["frame"]);
    }
    const std::vector<Frame> frames = FrameColours(video);
    ASSERT_EQ(int64_t(frames.size()), total);
    EXPECT_EQ(ColourChanges(frames), chosen);

    // Flashes brighten exactly their frames.
    std::set<int64_t> flashed;
    for (const json& flash : cuts["flashes"])
        for (int64_t f = flash["frame"]; f < int64_t(flash["frame"]) + int64_t(flash["frames"]);
             ++f)
            flashed.insert(f);
    // Without this, a run that chose no flash and showed none would pass the comparison below with
    // two empty sets.
    EXPECT_FALSE(flashed.empty());
    EXPECT_EQ(BrightFrames(frames, shots), flashed);

    // The sound is the song, from its start to its end.
    const std::vector<int16_t> heard = DecodedSound(video);
    // The encoder works in whole blocks, so the length may differ by one video frame and one AAC
    // frame together, 0.040 s + 0.023 s.
    EXPECT_NEAR(double(heard.size()) / kRate, kSongSeconds, 1.0 / kFps + kAacFrameSeconds);
    const auto [lag, agreement] = BestLag(m_songMono, heard);
    // One AAC frame is 1024 samples, about 23 ms, so an offset from the encoder's priming is
    // tolerated but nothing larger. The correlation then shows that it is this song and not merely
    // some sound of the right length.
    EXPECT_LE(std::abs(lag), 1024) << "the sound is " << lag << " samples off the song";
    EXPECT_GT(agreement, 0.95);

    // The project marks every cut and flash on its frame for the editor (clock notation).
    const std::string text = tavlotest::ReadFile(project);
    // A frame at 25 per second lasts exactly 40 ms, so frame 37 becomes 00:00:01.480. The minutes
    // are fixed at zero, which is enough for a song under one minute.
    auto clock = [](int64_t frame) {
        char buffer[32];
        const int64_t ms = frame * 40;
        std::snprintf(buffer, sizeof buffer, "00:00:%02lld.%03lld", (long long)(ms / 1000),
                      (long long)(ms % 1000));
        return std::string(buffer);
    };
    size_t markers = 0;
    for (size_t at = text.find("<property name=\"start\">"); at != std::string::npos;
         at = text.find("<property name=\"start\">", at + 1))
        ++markers;
    // The count catches surplus markers, such as one at the very start, which the searches below
    // would not notice.
    EXPECT_EQ(markers, chosen.size() + cuts["flashes"].size());
    for (int64_t frame : chosen)
        EXPECT_NE(text.find("<property name=\"start\">" + clock(frame) + "</property>"),
                  std::string::npos)
            << "no marker at the cut on frame " << frame;
    for (const json& flash : cuts["flashes"])
        EXPECT_NE(text.find("<property name=\"start\">" + clock(flash["frame"]) + "</property>"),
                  std::string::npos)
            << "no marker at the flash on frame " << flash["frame"];

    // melt renders the project to the same pictures on the same frames.
    const fs::path again = m_dir / "melt.mp4";
    // A negative real_time tells MLT not to drop frames when rendering is slow; a dropped frame
    // would shift or hide cuts. Sound is switched off with an=1, as only the pictures are
    // compared.
    const auto melt =
        hosttest::RunMelt({project, "avformat", again, "vcodec=libx264 an=1 real_time=-1", {}});
    ASSERT_EQ(melt.exitCode, 0) << melt.err;
    const std::vector<Frame> rendered = FrameColours(again);
    ASSERT_EQ(rendered.size(), frames.size());
    EXPECT_EQ(ColourChanges(rendered), chosen);
    EXPECT_EQ(BrightFrames(rendered, shots), flashed);
}

TEST_F(MusicShowTest, CutsLandOnTheirFramesAtEveryKindOfRate) {
    // The project's in and out points are clock times: at 1001-based rates they must still
    // name exactly the frames chosen.
    for (const std::string rate : {"29.97", "23.976"}) {
        const fs::path video = m_dir / "rate.mp4";
        const auto run = Show(Quoted(m_dir / "song.wav") + " " + Pictures() + " -o " +
                              Quoted(video) + " --size 160x90 --no-flash --print-cuts -q --fps " +
                              rate + " --min-shot 0.6 --max-shot 2");
        ASSERT_EQ(run.exitCode, 0) << rate << "\n" << run.err;
        const json cuts = json::parse(run.out);
        std::vector<int64_t> chosen;
        for (const json& shot : cuts["shots"])
            if (shot["frame"] != 0) chosen.push_back(shot["frame"]);
        const std::vector<Frame> frames = FrameColours(video);
        EXPECT_EQ(int64_t(frames.size()), int64_t(cuts["frames"])) << rate;
        EXPECT_EQ(ColourChanges(frames), chosen) << rate;
    }
}

TEST_F(MusicShowTest, EachUseOfAClipShowsItsNextStretch) {
    // A 6 s clip whose colour changes every second: red, green, blue, red, green, blue.
    std::string sources, inputs;
    for (int s = 0; s < 6; ++s) {
        // The order matches the numbers Dominant returns, so second s of the clip has dominant
        // colour s % 3. The colour named lime is full green in FFmpeg.
        const char* colours[] = {"red", "lime", "blue"};
        sources += std::string("color=c=") + colours[s % 3] + ":s=64x36:d=1:r=25[c" +
                   std::to_string(s) + "];";
        inputs += "[c" + std::to_string(s) + "]";
    }
    const fs::path clip = m_dir / "clip.mp4";
    // The graph is six one-second sources, each with a label, followed by the labels in order and
    // concat=n=6. The result has 150 frames, 25 for each colour.
    ASSERT_TRUE(RunFfmpeg("-filter_complex " + Quoted(sources + inputs + "concat=n=6") +
                          " -pix_fmt yuv420p " + Quoted(clip)));
    const fs::path project = m_dir / "clip.mlt";
    const auto run =
        Show(Quoted(m_dir / "song.wav") + " " + Quoted(clip) + " -o " +
             Quoted(m_dir / "clip-show.mp4") + " --project " + Quoted(project) +
             " --size 320x180 --no-flash --print-cuts -q --min-shot 0.6 --max-shot 1.5");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const json cuts = json::parse(run.out);
    const std::vector<Frame> frames = FrameColours(m_dir / "clip-show.mp4");
    ASSERT_EQ(int64_t(frames.size()), int64_t(cuts["frames"]));
    // A negative value marks the first shot, which has no earlier use to continue from.
    int64_t previousEnd = -1;
    for (const json& shot : cuts["shots"]) {
        const int64_t first = shot["frame"], length = shot["frames"], from = shot["clipFrame"];
        // The clip's first and last second are spared, and a use starts where the last ended
        // (or again from the start of what is usable).
        EXPECT_GE(from, 25);
        EXPECT_LE(from + length, 125);
        // Continuing is demanded only when the whole shot still fits. After a use that ended at
        // 100, a shot of 20 frames must start at 100, while one of 30 would reach 130 and may
        // start elsewhere within the usable range.
        if (previousEnd >= 0 && previousEnd + length <= 125) {
            EXPECT_EQ(from, previousEnd);
        }
        previousEnd = from + length;
        // Every third frame is sampled. For a shot at video frame 40 taken from clip frame 55,
        // video frame 46 should show clip frame 61, and 61 / 25 % 3 is 2, blue.
        for (int64_t f = first; f < first + length; f += 3) {
            const int64_t clipFrame = from + (f - first);
            if (clipFrame % 25 == 0 || clipFrame % 25 == 24) continue;  // a change of colour
            EXPECT_EQ(frames[size_t(f)].Dominant(), int(clipFrame / 25 % 3))
                << "frame " << f << " should show the clip's frame " << clipFrame;
        }
    }
    // 1.5 s is 37.5 frames, so even with shots of 38 the 150 frames need at least four.
    EXPECT_GE(cuts["shots"].size(), 4u);
    // melt shows the same stretches.
    const auto melt = hosttest::RunMelt(
        {project, "avformat", m_dir / "clip-melt.mp4", "vcodec=libx264 an=1 real_time=-1", {}});
    ASSERT_EQ(melt.exitCode, 0) << melt.err;
    const std::vector<Frame> melts = FrameColours(m_dir / "clip-melt.mp4");
    ASSERT_EQ(melts.size(), frames.size());
    for (size_t f = 0; f < frames.size(); ++f)
        EXPECT_EQ(melts[f].Dominant(), frames[f].Dominant()) << f;
}

TEST_F(MusicShowTest, AVideoWriterThatMissedItsStartIsStartedAgain) {
    // The preloaded library holds MLT's avformat consumer back at its start until its thread
    // has ended (without a frame, finding itself not running): musicshow must not wait for it
    // for ever, and must not take its empty file for the video.
    const fs::path video = m_dir / "show.mp4", log = m_dir / "race.txt";
    // Options already set for a sanitizer run are kept and the new one is appended, since
    // assigning the variable replaces it for the child. getenv gives null when it is unset, which
    // is why an empty string stands in below.
    const char* sanitizerOptions = std::getenv("ASAN_OPTIONS");
    const auto run = RunCommand(
        "LD_PRELOAD=" + Quoted(CONSUMER_START_RACE) + " CONSUMER_START_RACE_LOG=" + Quoted(log) +
            // A preloaded library before the sanitizer's runtime (in a sanitizer build).
            " ASAN_OPTIONS=" +
            Quoted(std::string(sanitizerOptions ? sanitizerOptions : "") +
                   ":verify_asan_link_order=0") +
            " " + MUSICSHOW_PROGRAM + " " + Quoted(m_dir / "song.wav") + " " + Pictures() + " -o " +
            Quoted(video) + " --size 64x36 --no-flash --print-cuts -q",
        120);
    // This is checked first because a run in which the race was not forced would succeed without
    // having tested the restart.
    ASSERT_EQ(tavlotest::ReadFile(log), "forced");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const json cuts = json::parse(run.out);
    std::vector<int64_t> chosen;
    for (const json& shot : cuts["shots"])
        if (shot["frame"] != 0) chosen.push_back(shot["frame"]);
    // An exit code of 0 alone would not tell a real video from an empty file, so the frame count
    // and every cut are checked as well.
    const std::vector<Frame> frames = FrameColours(video);
    EXPECT_EQ(int64_t(frames.size()), int64_t(cuts["frames"]));
    EXPECT_EQ(ColourChanges(frames), chosen);
}

TEST_F(MusicShowTest, FitAndOrientationDecideWhatFillsTheFrame) {
    hosttest::WriteWav16(m_dir / "short.wav", HitSong(1.0, 2), kRate, 2);
    // A wide picture, and a JPEG stored wide whose EXIF orientation (6) stands it upright.
    ASSERT_TRUE(
        RunFfmpeg("-f lavfi -i color=red:s=200x50 -frames:v 1 " + Quoted(m_dir / "wide.png")));
    ASSERT_TRUE(
        RunFfmpeg("-f lavfi -i color=red:s=160x40 -frames:v 1 " + Quoted(m_dir / "stored.jpg")));
    {
        // The segment's length field, 0x22 or 34, counts itself but not the two marker bytes,
        // which gives the 36 bytes passed to the constructor. That explicit size is needed because
        // the data holds NULs. The literal is split after \x22 because the E of Exif is a hex
        // digit and would be read as part of the escape.
        const std::string jpeg = tavlotest::ReadFile(m_dir / "stored.jpg");
        // APP1 "Exif": a big-endian TIFF header and one entry, Orientation = 6.
        const std::string exif(
            "\xFF\xE1\x00\x22"
            "Exif\0\0"
            "MM\x00\x2A\x00\x00\x00\x08"
            "\x00\x01\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00"
            "\x00\x00\x00\x00",
            36);
        // The segment goes right after the two-byte start-of-image marker. The unnamed stream is
        // closed at the end of the statement, so the file is complete before musicshow reads it.
        std::ofstream(m_dir / "upright.jpg", std::ios::binary)
            << jpeg.substr(0, 2) + exif + jpeg.substr(2);
    }
    struct Case {
        const char* picture;
        const char* fit;
        double x, y;         // where to look
        bool picture_there;  // the picture, or the black around it
    };
    // In a 320x180 frame the 200x50 picture is contained as 320x80, leaving black above and below
    // but none at the sides. The upright one, seen as 40x160, is contained as about 45x180, with
    // black left and right. Were its orientation ignored it would lie flat, and both of its
    // contain cases would come out the other way round.
    for (const Case& c : {Case{"wide.png", "contain", 0.5, 0.05, false},
                          {"wide.png", "cover", 0.5, 0.05, true},
                          {"wide.png", "contain", 0.02, 0.5, true},
                          {"upright.jpg", "contain", 0.1, 0.5, false},
                          {"upright.jpg", "contain", 0.5, 0.05, true},
                          {"upright.jpg", "cover", 0.1, 0.5, true}}) {
        const fs::path video = m_dir / "fit.mp4";
        const auto run =
            Show(Quoted(m_dir / "short.wav") + " " + Quoted(m_dir / c.picture) + " -o " +
                 Quoted(video) + " --size 320x180 --no-flash -q --fit " + c.fit);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::vector<Frame> frames = FrameColours(video, c.x, c.y);
        ASSERT_FALSE(frames.empty());
        // Only red and black can occur, so half of full red separates them clearly.
        EXPECT_EQ(frames[10].r > 128, c.picture_there)
            << c.picture << " " << c.fit << " at " << c.x << "," << c.y << ": red " << frames[10].r;
    }
}

TEST_F(MusicShowTest, UnreadablePicturesAreNamedAndSkippedHostileNamesKept) {
    const fs::path pictures = m_dir / "pics";
    fs::create_directories(pictures);
    // The name holds every character that XML must escape, and also quotes and spaces.
    const std::string hostile = "a \"quoted\" & <odd> 'name'.png";
    fs::copy_file(m_dir / "1red.png", pictures / hostile);
    fs::copy_file(m_dir / "2green.jpg", pictures / "b.jpg");
    // The picture itself is readable and is refused for its name alone.
    fs::copy_file(m_dir / "3blue.webp", pictures / "c\xff.webp");  // not UTF-8
    const std::string jpeg = tavlotest::ReadFile(m_dir / "2green.jpg");
    std::ofstream(pictures / "broken.jpg", std::ios::binary) << jpeg.substr(0, jpeg.size() / 2);
    // A file that is no picture by its extension must be passed over in silence, whereas the
    // truncated JPEG must be reported.
    std::ofstream(pictures / "notes.txt") << "not a picture";
    const fs::path song = m_dir / "song & <\"mix\">.wav";
    fs::copy_file(m_dir / "song.wav", song);

    const fs::path out = m_dir / "out";
    fs::create_directories(out);
    const auto run = Show(Quoted(song) + " " + Quoted(pictures) + " -o " +
                          Quoted(out / "show.mp4") + " --project " + Quoted(out / "show.mlt") +
                          " --size 320x180 --print-cuts -q --min-shot 0.6 --max-shot 2.5");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("broken.jpg: skipped"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("c\xff.webp: skipped"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("notes.txt"), std::string::npos) << run.err;
    const json cuts = json::parse(run.out);
    std::set<std::string> used;
    for (const json& shot : cuts["shots"])
        used.insert(fs::path(std::string(shot["picture"])).filename().string());
    // Equality checks both directions: no skipped file appears in a shot, and both remaining
    // pictures are really used.
    EXPECT_EQ(used, (std::set<std::string>{hostile, "b.jpg"}));

    // The project names everything relative to itself, escaped, and melt finds it all.
    const std::string text = tavlotest::ReadFile(out / "show.mlt");
    // The project lies in out, so the paths must climb one level with "..". The search uses the
    // escaped form, so a raw quote or ampersand in the file fails here.
    EXPECT_NE(text.find("../pics/a &quot;quoted&quot; &amp; &lt;odd&gt; &apos;name&apos;.png"),
              std::string::npos);
    EXPECT_NE(text.find("../song &amp; &lt;&quot;mix&quot;&gt;.wav"), std::string::npos);
    const auto melt = hosttest::RunMelt({out / "show.mlt", "avformat", m_dir / "melt.mp4",
                                         "vcodec=libx264 an=1 real_time=-1", "/"});
    ASSERT_EQ(melt.exitCode, 0) << melt.err;
    const std::vector<Frame> mine = FrameColours(out / "show.mp4"),
                             melts = FrameColours(m_dir / "melt.mp4");
    ASSERT_EQ(mine.size(), melts.size());
    EXPECT_EQ(ColourChanges(mine), ColourChanges(melts));
    // Two renders that both showed one picture throughout would agree without proving that each
    // file was found.
    EXPECT_FALSE(ColourChanges(mine).empty());
}

TEST_F(MusicShowTest, TheShowsOwnFilesInAFolderAreNotItsPictures) {
    const fs::path folder = m_dir / "all";
    fs::create_directories(folder);
    hosttest::WriteWav16(folder / "song.wav", HitSong(2.0, 2), kRate, 2);
    fs::copy_file(m_dir / "1red.png", folder / "red.png");
    // Twice: the second run finds the first one's video and project in the folder.
    for (int run = 0; run < 2; ++run) {
        const auto show = Show(Quoted(folder / "song.wav") + " " + Quoted(folder) + " -o " +
                               Quoted(folder / "show.mp4") + " --project " +
                               Quoted(folder / "show.mlt") + " --size 64x36 --print-cuts -q");
        ASSERT_EQ(show.exitCode, 0) << show.err;
        const json cuts = json::parse(show.out);  // kept: the loop walks inside it
        // With one picture in the folder there are no colour changes to look for, so the names in
        // the JSON are the evidence. A second run that took show.mp4 for a clip would list it
        // here.
        for (const json& shot : cuts["shots"])
            EXPECT_EQ(fs::path(std::string(shot["picture"])).filename(), "red.png");
    }
}

TEST_F(MusicShowTest, NothingWrittenWhenNoPictureCanBeShownOrTheSongFails) {
    const fs::path out = m_dir / "out";
    fs::create_directories(out);
    std::ofstream(m_dir / "broken.png") << "PNG? no";
    std::ofstream(m_dir / "empty.wav") << "";
    struct Case {
        std::string song, pictures, expected;
    };
    // Each case spoils either the song or the only picture. A picture that is skipped is no error
    // by itself, as the folder test shows, but it becomes one when nothing is left to show.
    for (const Case& c : {Case{"song.wav", "broken.png", "no picture or clip can be shown"},
                          Case{"song.wav", "missing.png", "missing.png: skipped"},
                          Case{"empty.wav", "1red.png", "empty.wav: "},
                          Case{"missing.wav", "1red.png", "missing.wav: "}}) {
        const auto run =
            Show(Quoted(m_dir / c.song) + " " + Quoted(m_dir / c.pictures) + " -o " +
                 Quoted(out / "show.mp4") + " --project " + Quoted(out / "show.mlt") + " -q");
        EXPECT_EQ(run.exitCode, 1) << c.song << " " << c.pictures;
        EXPECT_NE(run.err.find(c.expected), std::string::npos) << run.err;
        // The whole directory is checked, so a leftover temporary file fails the test as much as a
        // finished video or project would.
        EXPECT_TRUE(fs::is_empty(out)) << c.song << " " << c.pictures;
    }
    // Usage errors: 2, and nothing written either.
    for (const std::string& arguments :
         {std::string("song.wav"), std::string("song.wav 1red.png"),
          std::string("song.wav 1red.png -o x.mp4 --fps 24.5"),
          std::string("song.wav 1red.png -o x.mp4 --min-shot 3b --max-shot 2b")}) {
        // The shell first enters the temporary directory, so that the bare names resolve there and
        // a wrongly written x.mp4 would land where the check looks. The program's own path must
        // therefore not be a relative one.
        const auto run =
            RunCommand("cd " + Quoted(m_dir.path()) + " && " + MUSICSHOW_PROGRAM + " " + arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments << "\n" << run.err;
        EXPECT_FALSE(fs::exists(m_dir / "x.mp4"));
    }
}

TEST_F(MusicShowTest, AVideoThatCannotBeWrittenWholeLeavesNothing) {
    // Files may grow to 16 kB: the project fits, the video does not (a disk that fills up).
    const fs::path out = m_dir / "out";
    fs::create_directories(out);
    tavlotest::ChildOptions options;
    // These arguments go to the program as separate strings without a shell, so the paths are not
    // quoted here.
    options.argv = {MUSICSHOW_PROGRAM,
                    (m_dir / "song.wav").string(),
                    (m_dir / "1red.png").string(),
                    (m_dir / "3blue.webp").string(),
                    "-o",
                    (out / "show.mp4").string(),
                    "--project",
                    (out / "show.mlt").string(),
                    "-q"};
    options.standardError = m_dir / "err.txt";
    options.fileSizeLimit = 16 * 1024;
    tavlotest::ChildProcess child(options);
    const std::optional<tavlotest::ChildExit> exit = child.WaitAtMost(hosttest::kCommandSeconds);
    ASSERT_TRUE(exit) << "musicshow had not ended within " << hosttest::kCommandSeconds << " s";
    // On POSIX systems, writing past the file size limit raises SIGXFSZ, which by default ends the
    // process. A normal exit with code 1 shows that the program saw the failed write and reported
    // it.
    EXPECT_TRUE(exit->exited) << exit->Describe();
    EXPECT_EQ(exit->code, 1);
    const std::string err = tavlotest::ReadFile(m_dir / "err.txt");
    EXPECT_NE(err.find("show.mp4: "), std::string::npos) << err;
    // The project must go too, although it was small enough to be written.
    EXPECT_TRUE(fs::is_empty(out));
}

TEST_F(MusicShowTest, InterruptedRenderLeavesNothing) {
    // A longer song, so that the render is surely under way when the interrupt comes.
    hosttest::WriteWav16(m_dir / "long.wav", HitSong(60, 2), kRate, 2);
    const fs::path out = m_dir / "out";
    fs::create_directories(out);
    tavlotest::ChildOptions options;
    options.argv = {MUSICSHOW_PROGRAM,
                    (m_dir / "long.wav").string(),
                    (m_dir / "1red.png").string(),
                    (m_dir / "2green.jpg").string(),
                    "-o",
                    (out / "show.mp4").string(),
                    "--project",
                    (out / "show.mlt").string(),
                    "--zoom",
                    "--size",
                    "320x180"};
    tavlotest::ChildProcess child(options);
    // Wait until the video's temporary file has grown: the render is writing it.
    bool rendering = false;
    // The wait ends on the first sign of output, when the child ends early, or after 6000 pauses
    // of 10 ms, about a minute. An early end leaves rendering false, so the test fails rather than
    // interrupting nothing.
    for (int i = 0; i < 6000 && !rendering && !child.Poll(); ++i) {
        for (const auto& entry : fs::directory_iterator(out))
            if (entry.path().filename().string().find("show.mp4.musicshow-") != std::string::npos &&
                fs::file_size(entry.path()) > 0)
                rendering = true;
        if (!rendering) usleep(10000);
    }
    ASSERT_TRUE(rendering) << "the render was not seen under way";
    child.Kill(SIGINT);
    const std::optional<tavlotest::ChildExit> exit = child.WaitAtMost(hosttest::kCommandSeconds);
    ASSERT_TRUE(exit) << "musicshow had not ended within " << hosttest::kCommandSeconds
                      << " s of its interrupt";
    // The process has to clean up and still die of SIGINT itself, so that its parent sees an
    // interrupt and not an ordinary exit code.
    EXPECT_FALSE(exit->exited) << exit->Describe();
    EXPECT_EQ(exit->signal, SIGINT);
    EXPECT_TRUE(fs::is_empty(out));
}

}  // namespace
