// The element in the pipelines programs build: gst-launch-1.0 with decodebin, and playbin
// with the element as its audio filter, on WAV and FLAC files; each writes the data file
// that musicanalyse writes for the same file, byte for byte.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "AudioFiles.h"
#include "GstTestSupport.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Runs gst-launch-1.0 as a child process on generated songs and compares the file it writes with
// the output of the musicanalyse program. The fixture makes the input and the reference before a
// test body runs, so the two pipeline tests differ only in the command they build. The last test
// installs the build into an empty prefix and runs the plugin from there, with registries of its
// own.
struct SongFile {
    const char* name;
    const char* container;  // "wav" or "flac"
    int rate;
    int channels;
};

class GstPipeline : public ::testing::TestWithParam<SongFile> {
  protected:
    void SetUp() override {
        gsttest::InitGStreamer();
        const SongFile& song = GetParam();
        // The seed is the rate plus the channels, so the WAV and FLAC cases of one format hold the
        // same song: 44100 stereo gives 44102, and a tempo of 100 + 2 beats per minute.
        const auto pcm = gsttest::Song(song.rate, song.channels, 5.0, song.rate + song.channels);
        const fs::path wav = m_dir / "song.wav";
        hosttest::WriteWav16(wav, pcm.samples, pcm.rate, pcm.channels);
        m_input = wav;
        if (std::string(song.container) == "flac") {
            m_input = m_dir / "song.flac";
            ASSERT_TRUE(hosttest::RunFfmpeg("-i " + hosttest::Quoted(wav) + " -c:a flac " +
                                            hosttest::Quoted(m_input)));
        }
        // Taken from the file the pipeline will read, FLAC included, so both sides decode the same
        // input.
        m_reference = gsttest::CliDataFileOf(m_input, m_dir.path());
        // A comparison with an empty reference would prove nothing; a fatal failure here also
        // keeps the test body from running.
        ASSERT_FALSE(m_reference.empty());
    }

    tavlotest::TempDir m_dir;
    fs::path m_input;
    std::string m_reference;
};

TEST_P(GstPipeline, GstLaunchWithDecodebinWritesTheDataFileOfMusicanalyse) {
    const fs::path output = m_dir / "launch.json";
    // audioconvert and audioresample stand between the decoder and the element, which takes only
    // some formats and rates.
    const auto run = hosttest::RunCommand(
        gsttest::PluginEnvironment() +
        " gst-launch-1.0 -q filesrc location=" + hosttest::Quoted(m_input) +
        " ! decodebin ! audioconvert ! audioresample ! musicanalyser location=" +
        hosttest::Quoted(output) + " ! fakesink");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(tavlotest::ReadFile(output), m_reference);
}

TEST_P(GstPipeline, PlaybinWithTheElementAsAudioFilterWritesTheSameDataFile) {
    const fs::path output = m_dir / "playbin.json";
    gchar* uri = gst_filename_to_uri(m_input.c_str(), nullptr);
    // The value is parsed twice: the shell removes the quoting added below, then gst-launch-1.0
    // reads the rest as a pipeline description, where the inner quotes hold the path together.
    const std::string filter = "musicanalyser location=\"" + output.string() + "\"";
    const auto run = hosttest::RunCommand(
        gsttest::PluginEnvironment() + " gst-launch-1.0 -q playbin uri=" + hosttest::Quoted(uri) +
        " audio-filter=" + hosttest::Quoted(filter) +
        " audio-sink='fakesink sync=false' video-sink=fakesink");
    // Freed before the assertion, which would leave the test on failure.
    g_free(uri);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(tavlotest::ReadFile(output), m_reference);
}

INSTANTIATE_TEST_SUITE_P(Songs, GstPipeline,
                         ::testing::Values(SongFile{"WavMono22050", "wav", 22050, 1},
                                           SongFile{"WavStereo44100", "wav", 44100, 2},
                                           SongFile{"WavStereo48000", "wav", 48000, 2},
                                           SongFile{"FlacMono48000", "flac", 48000, 1},
                                           SongFile{"FlacStereo22050", "flac", 22050, 2},
                                           SongFile{"FlacStereo44100", "flac", 44100, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// cmake --install puts the plugin where GStreamer looks for plugins of that prefix, and the
// installed plugin finds the installed module (the filter registry being empty).
TEST(GstInstallation, TheInstalledPluginFindsTheInstalledModule) {
    gsttest::InitGStreamer();
    tavlotest::TempDir dir;
    const fs::path prefix = dir / "prefix";
    auto install = hosttest::RunCommand(hosttest::Quoted(TAVLO_CMAKE) + " --install " +
                                        hosttest::Quoted(TAVLO_BUILD_DIR) + " --prefix " +
                                        hosttest::Quoted(prefix));
    ASSERT_EQ(install.exitCode, 0) << install.err;
    const fs::path pluginDir = prefix / TAVLO_INSTALL_LIBDIR / "gstreamer-1.0";
    ASSERT_TRUE(fs::exists(pluginDir / "libgstmusicanalyser.so"));

    const auto pcm = gsttest::Song(44100, 2, 3.0);
    // Also writes song.wav into the directory, which the pipeline below reads.
    const std::string reference = gsttest::CliDataFile(pcm, dir.path(), "song");
    const fs::path output = dir / "installed.json";
    // PluginEnvironment is not used, as it would point GStreamer at the build's plugin instead of
    // the installed one.
    const auto run = hosttest::RunCommand(
        gsttest::SanitizerEnvironment() + " TAVLO_REGISTRY=" + hosttest::Quoted(dir / "registry") +
        " GST_REGISTRY=" + hosttest::Quoted(dir / "gst-registry.bin") +
        " GST_PLUGIN_PATH=" + hosttest::Quoted(pluginDir) +
        " gst-launch-1.0 -q filesrc location=" + hosttest::Quoted(dir / "song.wav") +
        " ! decodebin ! audioconvert ! audioresample ! musicanalyser location=" +
        hosttest::Quoted(output) + " ! fakesink");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(tavlotest::ReadFile(output), reference);
}

}  // namespace
