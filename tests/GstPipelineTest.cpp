// The element in the pipelines programs build: gst-launch-1.0 with decodebin, and playbin
// with the element as its audio filter, on WAV files of every sample format and FLAC files of
// 8, 16 and 24 bits; each writes the data file that musicanalyse writes for the same file,
// byte for byte (the element takes the decoder's own format and brings it to 16 bits as the
// program's decoder does, where audioconvert would round or dither).
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "AudioFiles.h"
#include "GstTestSupport.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

struct SongFile {
    const char* name;
    const char* extension;
    // How ffmpeg encodes the 16-bit song, made finer than 16 bits first (null: the 16-bit
    // WAV file as it is).
    const char* encoding;
    int rate;
    int channels;
};

class GstPipeline : public ::testing::TestWithParam<SongFile> {
  protected:
    void SetUp() override {
        gsttest::InitGStreamer();
        const SongFile& song = GetParam();
        const auto pcm = gsttest::Song(song.rate, song.channels, 5.0, song.rate + song.channels);
        const fs::path wav = m_dir / "source.wav";
        hosttest::WriteWav16(wav, pcm.samples, pcm.rate, pcm.channels);
        m_input = wav;
        if (song.encoding) {
            m_input = m_dir / (std::string("song.") + song.extension);
            ASSERT_TRUE(hosttest::RunFfmpeg("-i " + hosttest::Quoted(wav) +
                                            " -af aformat=sample_fmts=dbl,volume=0.7 " +
                                            song.encoding + " " + hosttest::Quoted(m_input)));
        } else if (std::string(song.extension) == "flac") {
            m_input = m_dir / "song.flac";
            ASSERT_TRUE(hosttest::RunFfmpeg("-i " + hosttest::Quoted(wav) + " -c:a flac " +
                                            hosttest::Quoted(m_input)));
        }
        m_reference = gsttest::CliDataFileOf(m_input, m_dir.path());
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

INSTANTIATE_TEST_SUITE_P(
    Songs, GstPipeline,
    ::testing::Values(SongFile{"WavMono22050", "wav", nullptr, 22050, 1},
                      SongFile{"WavStereo44100", "wav", nullptr, 44100, 2},
                      SongFile{"WavStereo48000", "wav", nullptr, 48000, 2},
                      SongFile{"FlacMono48000", "flac", nullptr, 48000, 1},
                      SongFile{"FlacStereo22050", "flac", nullptr, 22050, 2},
                      SongFile{"FlacStereo44100", "flac", nullptr, 44100, 2},
                      SongFile{"Wav8Bits", "wav", "-c:a pcm_u8", 44100, 2},
                      SongFile{"Wav24Bits", "wav", "-c:a pcm_s24le", 44100, 2},
                      SongFile{"Wav32Bits", "wav", "-c:a pcm_s32le", 48000, 1},
                      SongFile{"WavFloat", "wav", "-c:a pcm_f32le", 44100, 2},
                      SongFile{"WavDouble", "wav", "-c:a pcm_f64le", 22050, 1},
                      SongFile{"Flac24Bits", "flac", "-c:a flac -sample_fmt s32", 44100, 2},
                      SongFile{"Flac24BitsMono", "flac", "-c:a flac -sample_fmt s32", 96000, 1}),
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
