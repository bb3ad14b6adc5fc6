/*
 * Collects the pictures and clips a show is made of, checks that each can be decoded, and shuffles
 * them. FindPictures only lists paths; ProbePicture opens one with FFmpeg, decodes a single frame
 * of its video stream and then fills in whether it is a clip and how long it runs. ShufflePictures
 * orders the list by a seed, so the same list and seed give the same order.
 */
#include "Pictures.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <random>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 16> kExtensions = {
    ".jpg",  ".jpeg", ".png", ".webp", ".mp4", ".m4v",  ".mov", ".mkv",
    ".webm", ".avi",  ".mpg", ".mpeg", ".mts", ".m2ts", ".ts",  ".3gp"};

bool HasShowableExtension(const fs::path& path) {
    std::string extension = path.extension().string();
    // The cast matters: std::tolower is undefined for negative char values. "A.JPG" is looked up
    // as ".jpg".
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return std::find(kExtensions.begin(), kExtensions.end(), extension) != kExtensions.end();
}

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Demuxers of single pictures: the image2 family and the picture pipes.
bool IsPictureFormat(const AVInputFormat* format) {
    // "png_pipe" and "image2" count as pictures, "matroska,webm" does not.
    const std::string_view name = format->name;
    return name.find("image2") != std::string_view::npos ||
           (name.size() > 5 && name.substr(name.size() - 5) == "_pipe");
}

// FFmpeg's close and free functions take a pointer to the pointer and null it; here that is the
// deleter's own copy.
struct FormatCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecFreer {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};

}  // namespace

PictureScan FindPictures(const std::vector<fs::path>& inputs) {
    PictureScan scan;
    for (const fs::path& input : inputs) {
        std::error_code error;
        // A path that cannot be examined also counts as no directory, so it is listed as a picture
        // and its error surfaces when it is probed. Files named directly skip the extension check.
        if (!fs::is_directory(input, error)) {
            scan.pictures.push_back(Picture{input});
            continue;
        }
        std::vector<fs::path> found;
        // Lists this folder alone, not its subfolders. The error_code overloads end the loop on a
        // failure without throwing, and what was found until then is kept.
        for (fs::directory_iterator it(input, error), end; !error && it != end;
             it.increment(error)) {
            std::error_code typeError;
            if (it->is_regular_file(typeError) && HasShowableExtension(it->path()))
                found.push_back(it->path());
        }
        if (error) scan.warnings.push_back(input.string() + ": cannot list: " + error.message());
        // Directory order is unspecified; sorting makes the list, and so a seeded shuffle of it,
        // repeatable.
        std::sort(found.begin(), found.end());
        if (found.empty() && !error)
            scan.warnings.push_back(input.string() + ": no pictures or clips in this folder");
        for (fs::path& path : found) scan.pictures.push_back(Picture{std::move(path)});
    }
    return scan;
}

// Returns an empty string when the picture can be shown, else the reason. `picture` is changed
// only on success.
std::string ProbePicture(Picture& picture) {
    // The reasons are reported here, once per picture; FFmpeg's own lines would repeat them.
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* raw = nullptr;
    int result = avformat_open_input(&raw, picture.path.c_str(), nullptr, nullptr);
    if (result < 0) return AvError(result);
    // Owned only from here: avformat_open_input frees the context itself when it fails.
    std::unique_ptr<AVFormatContext, FormatCloser> format(raw);
    if ((result = avformat_find_stream_info(format.get(), nullptr)) < 0) return AvError(result);
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (stream < 0 || codec == nullptr) return "no picture in it";
    const AVStream* video = format->streams[stream];

    std::unique_ptr<AVCodecContext, CodecFreer> decoder(avcodec_alloc_context3(codec));
    if (!decoder) return "out of memory";
    avcodec_parameters_to_context(decoder.get(), video->codecpar);
    // A damaged picture is refused, not shown half grey.
    decoder->err_recognition = AV_EF_EXPLODE | AV_EF_CRCCHECK | AV_EF_BITSTREAM;
    if ((result = avcodec_open2(decoder.get(), codec, nullptr)) < 0) return AvError(result);

    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    bool sent = false;
    // Feeds packets until the first frame comes out. A decoder may hold frames back, so at the end
    // of the input it is drained with a null packet and asked once more.
    for (;;) {
        result = av_read_frame(format.get(), packet.get());
        if (result < 0) {
            avcodec_send_packet(decoder.get(), nullptr);  // drain what is held
        } else if (packet->stream_index != stream) {
            av_packet_unref(packet.get());
            continue;
        } else {
            const int sendResult = avcodec_send_packet(decoder.get(), packet.get());
            av_packet_unref(packet.get());
            if (sendResult < 0) return "the picture is damaged (" + AvError(sendResult) + ")";
            sent = true;
        }
        const int receive = avcodec_receive_frame(decoder.get(), frame.get());
        if (receive == 0) break;
        // EAGAIN only means that the decoder wants more input.
        if (receive != AVERROR(EAGAIN)) return sent ? AvError(receive) : "no picture in it";
        if (result < 0) return sent ? "no picture could be decoded" : "no picture in it";
    }
    // Some damage is flagged on the frame while the calls themselves succeed.
    if (frame->decode_error_flags != 0 || (frame->flags & AV_FRAME_FLAG_CORRUPT))
        return "the picture is damaged";

    picture.clip = !IsPictureFormat(format->iformat);
    if (picture.clip) {
        // The container's duration counts in AV_TIME_BASE units, the stream's in its own time
        // base: 256000 at 1/12800 is 20 seconds. An unknown duration is negative and fails both
        // tests.
        double seconds = 0;
        if (format->duration > 0)
            seconds = double(format->duration) / AV_TIME_BASE;
        else if (video->duration > 0)
            seconds = double(video->duration) * av_q2d(video->time_base);
        if (seconds <= 0) picture.clip = false;  // a single picture in a video container
        picture.clipSeconds = seconds;
    }
    return {};
}

void ShufflePictures(std::vector<Picture>& pictures, uint64_t seed) {
    // Fisher-Yates with the engine's raw output: std::shuffle's use of it is the library's
    // own, and the order must not change with the library.
    std::mt19937_64 engine(seed);
    // Each step picks one of the first i entries for place i - 1: with i = 4 and an output of 10,
    // j is 2 and entries 3 and 2 change places. Lists of none or one stay as they are.
    for (size_t i = pictures.size(); i > 1; --i) {
        const size_t j = size_t(engine() % i);
        std::swap(pictures[i - 1], pictures[j]);
    }
}
