#include "VideoRender.h"

#include <Mlt.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

namespace {

// The encoders' settings, shared with the benchmark's FFmpeg baseline.
constexpr const char* kVideoCodec = "libx264";
constexpr const char* kVideoPreset = "medium";
constexpr const char* kVideoQuality = "21";  // x264's constant rate factor
constexpr const char* kAudioCodec = "aac";
constexpr const char* kAudioBitrate = "192k";

std::once_flag g_mltStarted;

void StartMlt() {
    std::call_once(g_mltStarted, [] {
        // MLT's modules speak on standard error for every picture they cannot use (the Qt
        // reader without a display, FFmpeg's probing); the program reports for itself.
        mlt_log_set_level(MLT_LOG_QUIET);
        // The returned object is only a handle on MLT's repository, which MLT itself closes
        // at exit; the handle is ours to free.
        delete Mlt::Factory::init();
    });
}

struct FatalError {
    std::mutex mutex;
    bool happened = false;
};

void OnConsumerFatal(mlt_properties, void* data, mlt_event_data) {
    auto* fatal = static_cast<FatalError*>(data);
    std::lock_guard<std::mutex> lock(fatal->mutex);
    fatal->happened = true;
}

// The rendered file read back: its video stream's length in frames (0 when it cannot be
// opened or has no video).
int64_t RenderedFrames(const std::filesystem::path& output) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, output.c_str(), nullptr, nullptr) < 0) return 0;
    int64_t frames = 0;
    if (avformat_find_stream_info(format, nullptr) >= 0) {
        const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (stream >= 0) {
            const AVStream* video = format->streams[stream];
            frames = video->nb_frames;
            if (frames <= 0 && video->duration > 0)
                frames = int64_t(std::llround(double(video->duration) * av_q2d(video->time_base) *
                                              av_q2d(video->avg_frame_rate)));
        }
    }
    avformat_close_input(&format);
    return frames;
}

}  // namespace

std::string ContainerFor(const std::filesystem::path& output) {
    const AVOutputFormat* format = av_guess_format(nullptr, output.c_str(), nullptr);
    return format ? format->name : "mp4";
}

RenderOutcome RenderVideo(const RenderSettings& settings, const std::atomic<bool>& cancel,
                          const std::function<void(int64_t, int64_t)>& progress) {
    StartMlt();
    RenderOutcome outcome;
    // The project's own profile: the XML reader sets it from the <profile> element.
    Mlt::Profile profile;
    std::unique_ptr<Mlt::Producer> show;
    if (settings.project) {
        show = std::make_unique<Mlt::Producer>(profile, "xml", settings.project->c_str());
    } else {
        show = std::make_unique<Mlt::Producer>(profile, "xml-string", settings.projectXml.c_str());
    }
    if (!show->is_valid()) {
        outcome.error = "MLT cannot load the show's project";
        return outcome;
    }
    Mlt::Consumer consumer(profile, "avformat", settings.output.c_str());
    if (!consumer.is_valid()) {
        outcome.error = "MLT has no avformat consumer (is libmlt7's FFmpeg module installed?)";
        return outcome;
    }
    consumer.set("f", settings.container.c_str());
    consumer.set("vcodec", kVideoCodec);
    consumer.set("preset", kVideoPreset);
    consumer.set("crf", kVideoQuality);
    consumer.set("pix_fmt", "yuv420p");
    consumer.set("acodec", kAudioCodec);
    consumer.set("ab", kAudioBitrate);
    consumer.set("frequency", settings.audioRate);
    consumer.set("channels", settings.audioChannels);
    if (settings.container == "mp4" || settings.container == "mov")
        consumer.set("movflags", "+faststart");
    consumer.set("real_time", -1);  // every frame, none dropped
    consumer.set("terminate_on_pause", 1);
    FatalError fatal;
    std::unique_ptr<Mlt::Event> listener(
        consumer.listen("consumer-fatal-error", &fatal, OnConsumerFatal));

    const int64_t total = show->get_playtime();
    consumer.connect(*show);
    if (consumer.start() != 0) {
        outcome.error = "MLT cannot start writing the video";
        return outcome;
    }
    while (!consumer.is_stopped()) {
        if (cancel) {
            consumer.stop();
            outcome.cancelled = true;
            outcome.error = "interrupted";
            return outcome;
        }
        progress(show->position(), total);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    consumer.stop();
    progress(total, total);
    {
        std::lock_guard<std::mutex> lock(fatal.mutex);
        if (fatal.happened) {
            outcome.error =
                "the video could not be written (FFmpeg refused the settings or the "
                "file)";
            return outcome;
        }
    }
    const int64_t written = RenderedFrames(settings.output);
    if (written != settings.expectedFrames) {
        outcome.error = "the video written has " + std::to_string(written) + " frames of " +
                        std::to_string(settings.expectedFrames) +
                        " (a full disk, or an encoder that stopped)";
        return outcome;
    }
    outcome.ok = true;
    return outcome;
}
