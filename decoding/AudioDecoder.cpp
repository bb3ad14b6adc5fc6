#include "AudioDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "Printf.h"
#include "SampleConverter.h"
#include "SampleRateRule.h"
#include "SplitDecoding.h"
#include "WavHeaderCheck.h"

namespace {

std::string AvErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Settings of FFmpeg's that hold for the whole process, made before its first use.
// - FFmpeg's own log lines would interleave between files; the decoder reports what matters
//   itself, as warnings.
// - A header's size fields are allocated before what they describe is read (a tag, a sample
//   table, a picture), so a few bytes could otherwise claim gigabytes. The cap bounds each
//   single allocation, not the total.
void ConfigureFfmpeg() {
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_QUIET);
        av_max_alloc(kLargestFfmpegAllocation);
    });
}

// The file-system reasons a path cannot be read, in words a user recognises.
void CheckReadableFile(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        const int error = errno;
        throw DecodeError(error == ENOENT ? "no such file" : std::strerror(error), error);
    }
    if (S_ISDIR(info.st_mode)) throw DecodeError("is a directory, not an audio file", EISDIR);
    if (S_ISREG(info.st_mode) && info.st_size == 0) throw DecodeError("empty file");
    if (access(path.c_str(), R_OK) != 0) {
        const int error = errno;
        throw DecodeError(std::strerror(error), error);
    }
}

std::string DescribeLayout(const AVChannelLayout& layout) {
    char text[128] = {};
    if (av_channel_layout_describe(&layout, text, sizeof text) < 0)
        return Printf("%d channels", layout.nb_channels);
    return text;
}

// The most frames one conversion delivers: some megabytes.
constexpr int64_t kLargestConversionFrames = int64_t(1) << 20;

// How often a wait for a stream's next bytes looks whether it is still wanted.
constexpr int kInputPollMilliseconds = 100;
constexpr int kInputBufferSize = 64 * 1024;

int IsCancelled(void* cancel) {
    return cancel && static_cast<const std::atomic<bool>*>(cancel)->load() ? 1 : 0;
}

// Where the decoder's bytes come from: a descriptor of a regular file (seekable), or of a
// stream (standard input, a pipe, a FIFO, a device), read only once poll says it has bytes.
struct InputReader {
    int fd = -1;
    bool owned = false;  // closed with the decoder (standard input is not)
    bool stream = false;
    const std::atomic<bool>* cancel = nullptr;
    int64_t bytesRead = 0;

    ~InputReader() {
        if (owned && fd >= 0) close(fd);
    }
};

// The start of a stream of a WAV writer that could not state its length: unbound the
// placeholder so that the whole stream is read.
void UnboundStreamedWavLength(InputReader& reader, uint8_t* buffer, ssize_t n) {
    if (reader.bytesRead == 0) UnboundPlaceholderDataSize(buffer, static_cast<size_t>(n));
}

// A stream is read by the decoder's own function rather than FFmpeg's file or pipe protocol,
// whose open() and read() would wait for a writer that never comes however often the user
// presses Ctrl-C. poll() waits on a FIFO that no writer has opened yet, too, where read()
// would take it for the end.
int ReadStream(void* opaque, uint8_t* buffer, int size) {
    auto& reader = *static_cast<InputReader*>(opaque);
    while (true) {
        if (reader.cancel && *reader.cancel) return AVERROR_EXIT;
        pollfd input{reader.fd, POLLIN, 0};
        const int ready = poll(&input, 1, kInputPollMilliseconds);
        if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
        if (ready < 0) return AVERROR(errno);
        const ssize_t n = read(reader.fd, buffer, static_cast<size_t>(size));
        if (n > 0) {
            UnboundStreamedWavLength(reader, buffer, n);
            reader.bytesRead += n;
            return static_cast<int>(n);
        }
        if (n == 0) return AVERROR_EOF;
        if (errno != EINTR && errno != EAGAIN) return AVERROR(errno);
    }
}

int ReadFile(void* opaque, uint8_t* buffer, int size) {
    auto& reader = *static_cast<InputReader*>(opaque);
    while (true) {
        if (reader.cancel && *reader.cancel) return AVERROR_EXIT;
        const ssize_t n = read(reader.fd, buffer, static_cast<size_t>(size));
        if (n > 0) {
            reader.bytesRead += n;
            return static_cast<int>(n);
        }
        if (n == 0) return AVERROR_EOF;
        if (errno != EINTR) return AVERROR(errno);
    }
}

int64_t SeekFile(void* opaque, int64_t offset, int whence) {
    auto& reader = *static_cast<InputReader*>(opaque);
    if (whence & AVSEEK_SIZE) {
        struct stat info {};
        return fstat(reader.fd, &info) == 0 ? static_cast<int64_t>(info.st_size) : AVERROR(errno);
    }
    const off_t at = lseek(reader.fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : static_cast<int64_t>(at);
}

// The input's descriptor, opened without waiting (a FIFO would wait in open() for a writer).
void OpenInput(const std::string& path, InputReader& reader) {
    if (path == "-") {
        reader.fd = STDIN_FILENO;
        reader.stream = true;
        return;
    }
    CheckReadableFile(path);
    reader.fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (reader.fd < 0) {
        const int error = errno;
        throw DecodeError(error == ENOENT ? "no such file" : std::strerror(error), error);
    }
    reader.owned = true;
    struct stat info {};
    if (fstat(reader.fd, &info) != 0) {
        const int error = errno;
        throw DecodeError(std::strerror(error), error);
    }
    // The name may have changed since it was checked; the descriptor is what is read.
    if (S_ISDIR(info.st_mode)) throw DecodeError("is a directory, not an audio file", EISDIR);
    reader.stream = !S_ISREG(info.st_mode);
    if (!reader.stream) {
        if (info.st_size == 0) throw DecodeError("empty file");
        fcntl(reader.fd, F_SETFL, fcntl(reader.fd, F_GETFL) & ~O_NONBLOCK);
    }
}

}  // namespace

struct AudioDecoder::State {
    AVFormatContext* format = nullptr;
    AVIOContext* input = nullptr;  // the format's reader of `reader`
    InputReader reader;
    const std::atomic<bool>* cancel = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int streamIndex = -1;

    PcmFormat out;
    PcmOrigin origin;
    // The length the container's header states, when it states one; 0 otherwise.
    double promisedSeconds = 0.0;

    // The input side swresample is configured for; a change mid-stream reconfigures it.
    int inRate = 0;
    int inSampleFormat = -1;
    AVChannelLayout inLayout{};

    bool frameWaiting = false;  // `frame` holds a decoded frame not yet converted
    int frameConverted = 0;     // how many of its samples have been converted already
    bool demuxerDone = false;
    bool decoderDrained = false;
    bool finished = false;
    int64_t framesDelivered = 0;
    int corruptPackets = 0;
    std::vector<std::string> warnings;

    // Split decoding: while `split` runs, this decoder waits with its first frame; after a
    // divergence it goes on from the start and drops the frames split decoding delivered.
    std::string url;
    const AVCodec* decoder = nullptr;
    std::unique_ptr<SplitDecoding> split;
    SplitReport splitReport;
    int64_t framesToDrop = 0;

    ~State() {
        split.reset();
        av_channel_layout_uninit(&inLayout);
        swr_free(&resampler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
        if (input) av_freep(&input->buffer);
        avio_context_free(&input);
    }

    void Open(const std::string& path, int threads);
    void StartSplit(const SplitOptions& options);
    bool ReadWhole(std::vector<int16_t>& interleaved);
    bool ReadSplit(std::vector<int16_t>& interleaved);
    bool DecodeNextFrame();
    void ConfigureResampler();
    void Convert(const AVFrame* input, int first, int count, std::vector<int16_t>& interleaved);
    int SamplesPerConversion() const;
    void Drain(std::vector<int16_t>& interleaved);
    void CheckCompleteness();
};

void AudioDecoder::State::Open(const std::string& path, int threads) {
    ConfigureFfmpeg();
    const bool fromStdin = path == "-";
    OpenInput(path, reader);
    reader.cancel = cancel;
    if (!fromStdin) {
        if (auto reason = OverreachingWavChunk(path)) throw DecodeError(*reason);
    }
    // The name still guides the format's probe (its extension); "file:" keeps names with a
    // colon from being taken as a protocol.
    url = fromStdin ? "" : "file:" + path;

    format = avformat_alloc_context();
    if (!format) throw DecodeError("out of memory");
    format->interrupt_callback = {&IsCancelled, const_cast<std::atomic<bool>*>(cancel)};
    auto* buffer = static_cast<uint8_t*>(av_malloc(kInputBufferSize));
    if (buffer)
        input = avio_alloc_context(buffer, kInputBufferSize, 0, &reader,
                                   reader.stream ? &ReadStream : &ReadFile, nullptr,
                                   reader.stream ? nullptr : &SeekFile);
    if (!input) {
        av_free(buffer);
        throw DecodeError("out of memory");
    }
    format->pb = input;
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (int rc = avformat_open_input(&format, url.c_str(), nullptr, nullptr); rc < 0) {
        format = nullptr;  // freed by the failed open
        if (rc == AVERROR_EXIT) throw DecodeError("interrupted");
        if (reader.stream && reader.bytesRead == 0)
            throw DecodeError(fromStdin ? "nothing came on standard input"
                                        : "nothing came through it (a pipe or device)");
        if (rc == AVERROR_INVALIDDATA) throw DecodeError("not an audio or video file FFmpeg reads");
        throw DecodeError(AvErrorText(rc));
    }
    avformat_find_stream_info(format, nullptr);

    streamIndex = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (streamIndex == AVERROR_STREAM_NOT_FOUND) throw DecodeError(kNoAudioStreamReason);
    if (streamIndex == AVERROR_DECODER_NOT_FOUND)
        throw DecodeError("no decoder for its audio stream");
    if (streamIndex < 0) throw DecodeError(AvErrorText(streamIndex));
    for (unsigned i = 0; i < format->nb_streams; ++i)
        if (static_cast<int>(i) != streamIndex) format->streams[i]->discard = AVDISCARD_ALL;

    AVStream* stream = format->streams[streamIndex];
    codec = avcodec_alloc_context3(decoder);
    packet = av_packet_alloc();
    frame = av_frame_alloc();
    if (!codec || !packet || !frame) throw DecodeError("out of memory");
    if (int rc = avcodec_parameters_to_context(codec, stream->codecpar); rc < 0)
        throw DecodeError(AvErrorText(rc));
    codec->pkt_timebase = stream->time_base;
    // Decoders whose frames are independent of each other (FLAC, ALAC, WavPack, ...) decode
    // frames on threads of their own when cores are free for them; the PCM is the same as on
    // one thread. They take the threads the song may use (at most three: on two, a 5-minute
    // FLAC still decoded slower than FFmpeg alone, 0.355 s against 0.312 s; on three 0.265 s);
    // one per core would only compete with the other songs of a batch.
    if (threads > 1 && (decoder->capabilities & AV_CODEC_CAP_FRAME_THREADS)) {
        codec->thread_count = threads;
        codec->thread_type = FF_THREAD_FRAME;
    }
    if (int rc = avcodec_open2(codec, decoder, nullptr); rc < 0)
        throw DecodeError("cannot open its audio decoder: " + AvErrorText(rc));

    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
        origin.durationSeconds = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
    } else if (format->duration != AV_NOPTS_VALUE && format->duration > 0) {
        origin.durationSeconds = static_cast<double>(format->duration) / AV_TIME_BASE;
    }
    if (origin.durationSeconds > 0 &&
        format->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE)
        promisedSeconds = origin.durationSeconds;
    if (!reader.stream && std::strcmp(format->iformat->name, "wav") == 0) {
        if (auto promised = PromisedSecondsOfShortWav(path)) promisedSeconds = *promised;
    }

    // The first frame fixes what is delivered: its rate and channel count.
    if (!DecodeNextFrame()) throw DecodeError("no audio could be decoded");
    origin.sourceRate = frame->sample_rate;
    origin.sourceChannels = frame->ch_layout.nb_channels;
    if (origin.sourceRate <= 0 || origin.sourceChannels <= 0)
        throw DecodeError("its audio stream has no sample rate or no channels");
    if (origin.sourceRate > kHighestSourceRate)
        throw DecodeError(
            Printf("its sample rate of %d Hz is beyond what can be resampled", origin.sourceRate));
    if (origin.sourceRate < kLowestSourceRate)
        throw DecodeError(Printf("its sample rate of %d Hz is below any audio's (%d Hz at least)",
                                 origin.sourceRate, kLowestSourceRate));
    out.rate = DeliveredRateFor(origin.sourceRate);
    out.channels = origin.sourceChannels == 1 ? 1 : 2;
    origin.description = Printf("%s, %d Hz, %s", avcodec_get_name(codec->codec_id),
                                origin.sourceRate, DescribeLayout(frame->ch_layout).c_str());
    frameWaiting = true;
}

// Decodes until a frame is in `frame`; false when the stream has no more. Damaged packets
// are counted and skipped; a read error ends the stream with what was decoded.
bool AudioDecoder::State::DecodeNextFrame() {
    while (true) {
        int rc = avcodec_receive_frame(codec, frame);
        if (rc == 0) {
            if (frame->decode_error_flags != 0 || (frame->flags & AV_FRAME_FLAG_CORRUPT))
                ++corruptPackets;
            if (frame->nb_samples > 0) return true;
            av_frame_unref(frame);
            continue;
        }
        if (rc == AVERROR_EOF) {
            decoderDrained = true;
            return false;
        }
        if (rc != AVERROR(EAGAIN)) {
            ++corruptPackets;
            if (demuxerDone) {
                decoderDrained = true;
                return false;
            }
        }
        if (demuxerDone) {
            decoderDrained = true;
            return false;
        }
        rc = av_read_frame(format, packet);
        if (rc < 0) {
            if (rc != AVERROR_EOF && rc != AVERROR_EXIT)
                warnings.push_back("reading stopped early: " + AvErrorText(rc));
            demuxerDone = true;
            avcodec_send_packet(codec, nullptr);
            continue;
        }
        if (packet->stream_index == streamIndex) {
            int sent = avcodec_send_packet(codec, packet);
            if (sent < 0 && sent != AVERROR(EAGAIN)) ++corruptPackets;
        }
        av_packet_unref(packet);
    }
}

void AudioDecoder::State::ConfigureResampler() {
    OpenSampleConverter(&resampler, inLayout, *frame, out);
    inRate = frame->sample_rate;
    inSampleFormat = frame->format;
}

void AudioDecoder::State::Convert(const AVFrame* input, int first, int count,
                                  std::vector<int16_t>& interleaved) {
    const int produced =
        input ? ConvertSamples(resampler, *input, first, count, out.channels, interleaved)
              : ConvertFrame(resampler, nullptr, out.channels, interleaved);
    if (produced < 0) {
        ++corruptPackets;
        return;
    }
    framesDelivered += produced;
}

// How many input samples are converted at a time: a whole frame, unless a very low rate
// (a header may claim 1 Hz) would make one frame's output take hundreds of megabytes. The
// resampler gives the same output however its input is cut.
int AudioDecoder::State::SamplesPerConversion() const {
    const int64_t samples = kLargestConversionFrames * inRate / out.rate;
    return static_cast<int>(std::clamp<int64_t>(samples, 1, INT32_MAX));
}

// Hands over what the resampler still holds for the input it is configured for.
void AudioDecoder::State::Drain(std::vector<int16_t>& interleaved) {
    if (resampler) Convert(nullptr, 0, 0, interleaved);
}

void AudioDecoder::State::CheckCompleteness() {
    const double decoded = static_cast<double>(framesDelivered) / out.rate;
    // Encoder delay and padding make up a few hundredths of a second at most.
    const bool truncated =
        promisedSeconds > 0 && decoded + 0.25 + 0.01 * promisedSeconds < promisedSeconds;
    // A file cut off mid-packet ends in one damaged packet; the truncation says it all.
    if (corruptPackets > (truncated ? 1 : 0))
        warnings.push_back(Printf("skipped %d damaged audio packet%s", corruptPackets,
                                  corruptPackets == 1 ? "" : "s"));
    if (truncated)
        warnings.push_back(
            Printf("truncated: its header promises %.2f s, only %.2f s could be "
                   "decoded",
                   promisedSeconds, decoded));
}

namespace {

// Where a song may be decoded in segments, and how its packets are cut: codecs whose
// decoders settle within a few packets of any start (MP3's bit reservoir spans at most a few
// frames, Vorbis needs the one packet before), delivered without resampling, long enough for
// two segments, from a regular file that can be opened twice.
std::optional<SegmentLayout> SplitLayoutFor(const AVCodecContext& codec, const PcmFormat& out,
                                            const PcmOrigin& origin, const std::string& url,
                                            const SplitOptions& options) {
    if (options.threads < 2 || url.empty() || options.segmentSeconds <= 0) return std::nullopt;
    if (out.rate != origin.sourceRate || origin.sourceChannels > 2) return std::nullopt;
    if (origin.durationSeconds < 2 * options.segmentSeconds) return std::nullopt;
    struct stat info {};
    if (stat(url.c_str() + std::strlen("file:"), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    SegmentLayout layout;
    double samplesPerPacket = 0;
    if (codec.codec_id == AV_CODEC_ID_MP3) {
        samplesPerPacket = out.rate >= 32000 ? 1152 : 576;  // MPEG-1 frames, or 2 and 2.5
        layout.preroll = 10;
    } else if (codec.codec_id == AV_CODEC_ID_VORBIS) {
        samplesPerPacket = 1024;  // half a long block, the usual one
        layout.preroll = 2;
    } else {
        return std::nullopt;
    }
    layout.overlap = 4;
    layout.packets =
        std::max<int64_t>(4 * (layout.preroll + layout.overlap),
                          std::llround(options.segmentSeconds * out.rate / samplesPerPacket));
    return layout;
}

}  // namespace

void AudioDecoder::State::StartSplit(const SplitOptions& options) {
    const auto layout = SplitLayoutFor(*codec, out, origin, url, options);
    if (!layout) return;
    try {
        split = std::make_unique<SplitDecoding>(
            url, streamIndex, *format->streams[streamIndex]->codecpar, decoder,
            format->streams[streamIndex]->time_base, FrameShape::Of(*frame), out, *layout, options,
            cancel);
    } catch (const std::system_error&) {
        return;  // no thread to split on: decoded whole, here
    }
    splitReport.split = true;
}

// Decoding on this thread, from where it is; the frames split decoding delivered before a
// divergence are decoded again and dropped.
bool AudioDecoder::State::ReadWhole(std::vector<int16_t>& interleaved) {
    if (finished) return false;
    if (!frameWaiting && !DecodeNextFrame()) {
        Drain(interleaved);
        finished = true;
        CheckCompleteness();
        return true;
    }
    const bool inputChanged = !resampler || frame->sample_rate != inRate ||
                              frame->format != inSampleFormat ||
                              frame->ch_layout.nb_channels != inLayout.nb_channels;
    if (inputChanged) {
        Drain(interleaved);
        ConfigureResampler();
    }
    const int count = std::min(frame->nb_samples - frameConverted, SamplesPerConversion());
    Convert(frame, frameConverted, count, interleaved);
    frameConverted += count;
    frameWaiting = frameConverted < frame->nb_samples;
    if (!frameWaiting) {
        av_frame_unref(frame);
        frameConverted = 0;
    }
    return true;
}

bool AudioDecoder::State::ReadSplit(std::vector<int16_t>& interleaved) {
    switch (split->Read(interleaved)) {
        case SplitDecoding::Step::Delivered:
            return true;
        case SplitDecoding::Step::Ended:
            framesDelivered = split->FramesDelivered();
            corruptPackets = split->CorruptPackets();
            for (auto& warning : split->TakeWarnings()) warnings.push_back(std::move(warning));
            splitReport.boundariesProven = split->BoundariesProven();
            split.reset();
            finished = true;
            CheckCompleteness();
            return true;
        case SplitDecoding::Step::Diverged:
            break;
    }
    framesToDrop = split->FramesDelivered();
    splitReport.boundariesProven = split->BoundariesProven();
    splitReport.fellBack = true;
    split.reset();
    std::vector<int16_t> decoded;
    while (framesToDrop > 0) {
        decoded.clear();
        const bool more = ReadWhole(decoded);
        const int64_t frames = static_cast<int64_t>(decoded.size()) / out.channels;
        const int64_t dropped = std::min(frames, framesToDrop);
        framesToDrop -= dropped;
        interleaved.insert(interleaved.end(), decoded.begin() + dropped * out.channels,
                           decoded.end());
        if (!more) return false;
    }
    return true;
}

AudioDecoder::AudioDecoder(const std::string& path, const std::atomic<bool>* cancel,
                           const SplitOptions& split)
    : m_state(std::make_unique<State>()) {
    m_state->cancel = cancel;
    m_state->Open(path, split.threads);
    m_state->StartSplit(split);
}

AudioDecoder::~AudioDecoder() = default;

PcmFormat AudioDecoder::Format() const { return m_state->out; }

PcmOrigin AudioDecoder::Origin() const { return m_state->origin; }

bool AudioDecoder::Read(std::vector<int16_t>& interleaved) {
    State& s = *m_state;
    if (s.split) return s.ReadSplit(interleaved);
    return s.ReadWhole(interleaved);
}

std::vector<std::string> AudioDecoder::TakeWarnings() {
    return std::exchange(m_state->warnings, {});
}

SplitReport AudioDecoder::Split() const { return m_state->splitReport; }
