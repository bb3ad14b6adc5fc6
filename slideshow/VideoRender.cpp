#include "VideoRender.h"

#include <Mlt.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>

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

// What the consumer's thread tells while it writes: each frame it encodes, a fatal error, and
// its end (the event it fires on every way out of its loop).
struct ConsumerWatch {
    std::mutex mutex;
    std::condition_variable changed;
    int64_t framesShown = 0;
    bool fatal = false;
    bool ended = false;
};

void OnFrameShown(mlt_properties, void* data, mlt_event_data) {
    auto* watch = static_cast<ConsumerWatch*>(data);
    std::lock_guard<std::mutex> lock(watch->mutex);
    ++watch->framesShown;
}

void OnConsumerFatal(mlt_properties, void* data, mlt_event_data) {
    auto* watch = static_cast<ConsumerWatch*>(data);
    std::lock_guard<std::mutex> lock(watch->mutex);
    watch->fatal = true;
}

void OnConsumerStopped(mlt_properties, void* data, mlt_event_data) {
    auto* watch = static_cast<ConsumerWatch*>(data);
    {
        std::lock_guard<std::mutex> lock(watch->mutex);
        watch->ended = true;
    }
    watch->changed.notify_all();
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

namespace {

// How many times a consumer is started that ended before its first frame.
constexpr int kStartAttempts = 3;

enum class Attempt { finished, cancelled, noConsumer, cannotStart, fatal, missedItsStart };

// One run of MLT's avformat consumer over the show, to its end.
//
// MLT 7.12's avformat consumer marks itself running only after it has started its thread; a
// thread that reaches its loop before that ends at once, without a frame, and the consumer is
// then marked running with no thread left to stop it. So the end is the thread's own
// "consumer-stopped" event, not the mark, and an end without a frame is told apart.
Attempt RenderOnce(Mlt::Profile& profile, Mlt::Producer& show, const RenderSettings& settings,
                   const std::atomic<bool>& cancel,
                   const std::function<void(int64_t, int64_t)>& progress) {
    ConsumerWatch watch;
    Mlt::Consumer consumer(profile, "avformat", settings.output.c_str());
    if (!consumer.is_valid()) return Attempt::noConsumer;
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
    const std::unique_ptr<Mlt::Event> shown(
        consumer.listen("consumer-frame-show", &watch, OnFrameShown));
    const std::unique_ptr<Mlt::Event> fatal(
        consumer.listen("consumer-fatal-error", &watch, OnConsumerFatal));
    const std::unique_ptr<Mlt::Event> stopped(
        consumer.listen("consumer-stopped", &watch, OnConsumerStopped));

    const int64_t total = show.get_playtime();
    show.seek(0);
    consumer.connect(show);
    if (consumer.start() != 0) return Attempt::cannotStart;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(watch.mutex);
            if (watch.changed.wait_for(lock, std::chrono::milliseconds(100),
                                       [&] { return watch.ended; }))
                break;
        }
        if (cancel) {
            consumer.stop();
            return Attempt::cancelled;
        }
        progress(show.position(), total);
    }
    consumer.stop();  // joins the ended thread
    std::lock_guard<std::mutex> lock(watch.mutex);
    if (watch.fatal) return Attempt::fatal;
    if (watch.framesShown == 0 && settings.expectedFrames > 0) return Attempt::missedItsStart;
    progress(total, total);
    return Attempt::finished;
}

}  // namespace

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
    Attempt attempt = Attempt::missedItsStart;
    for (int tries = 0; tries < kStartAttempts && attempt == Attempt::missedItsStart; ++tries)
        attempt = RenderOnce(profile, *show, settings, cancel, progress);
    switch (attempt) {
        case Attempt::finished:
            break;
        case Attempt::cancelled:
            outcome.cancelled = true;
            outcome.error = "interrupted";
            return outcome;
        case Attempt::noConsumer:
            outcome.error = "MLT has no avformat consumer (is libmlt7's FFmpeg module installed?)";
            return outcome;
        case Attempt::cannotStart:
            outcome.error = "MLT cannot start writing the video";
            return outcome;
        case Attempt::fatal:
            outcome.error =
                "the video could not be written (FFmpeg refused the settings or the "
                "file)";
            return outcome;
        case Attempt::missedItsStart:
            outcome.error = "MLT's video writer ended before its first frame, " +
                            std::to_string(kStartAttempts) + " times";
            return outcome;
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
