#include "AudioDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

#include "Printf.h"
#include "SampleRateRule.h"
#include "WavHeaderCheck.h"

namespace {

std::string AvErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// FFmpeg's own log lines would interleave between files; the decoder reports what matters
// itself, as warnings.
void SilenceFfmpegLog() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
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

// The layout swresample converts from: one and two channels are taken as plain mono and
// stereo whatever they are tagged with; wider layouts keep their tags so the downmix weighs
// each speaker correctly, and untagged ones get the usual order for their count.
AVChannelLayout InputLayoutFor(const AVChannelLayout& tagged) {
    AVChannelLayout layout{};
    if (tagged.nb_channels > 2 && tagged.order != AV_CHANNEL_ORDER_UNSPEC) {
        av_channel_layout_copy(&layout, &tagged);
    } else {
        av_channel_layout_default(&layout, tagged.nb_channels);
    }
    return layout;
}

// How often a wait for standard input looks whether it is still wanted.
constexpr int kInputPollMilliseconds = 100;
constexpr int kInputBufferSize = 64 * 1024;

int IsCancelled(void* cancel) {
    return cancel && static_cast<const std::atomic<bool>*>(cancel)->load() ? 1 : 0;
}

struct StandardInputReader {
    const std::atomic<bool>* cancel = nullptr;
    int64_t bytesRead = 0;
};

// The start of a stream of a WAV writer that could not state its length: unbound the
// placeholder so that the whole stream is read.
void UnboundStreamedWavLength(StandardInputReader& reader, uint8_t* buffer, ssize_t n) {
    if (reader.bytesRead == 0) UnboundPlaceholderDataSize(buffer, static_cast<size_t>(n));
}

// Standard input read by the decoder's own function rather than FFmpeg's pipe protocol,
// whose read() would wait for a writer that never comes however often the user presses
// Ctrl-C.
int ReadStandardInput(void* opaque, uint8_t* buffer, int size) {
    auto& reader = *static_cast<StandardInputReader*>(opaque);
    while (true) {
        if (reader.cancel && *reader.cancel) return AVERROR_EXIT;
        pollfd input{STDIN_FILENO, POLLIN, 0};
        const int ready = poll(&input, 1, kInputPollMilliseconds);
        if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
        if (ready < 0) return AVERROR(errno);
        const ssize_t n = read(STDIN_FILENO, buffer, static_cast<size_t>(size));
        if (n > 0) {
            UnboundStreamedWavLength(reader, buffer, n);
            reader.bytesRead += n;
            return static_cast<int>(n);
        }
        if (n == 0) return AVERROR_EOF;
        if (errno != EINTR && errno != EAGAIN) return AVERROR(errno);
    }
}

}  // namespace

struct AudioDecoder::State {
    AVFormatContext* format = nullptr;
    AVIOContext* standardInput = nullptr;  // the format's own reader for "-"
    StandardInputReader standardInputReader;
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
    bool demuxerDone = false;
    bool decoderDrained = false;
    bool finished = false;
    int64_t framesDelivered = 0;
    int corruptPackets = 0;
    std::vector<std::string> warnings;

    ~State() {
        av_channel_layout_uninit(&inLayout);
        swr_free(&resampler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
        if (standardInput) av_freep(&standardInput->buffer);
        avio_context_free(&standardInput);
    }

    void Open(const std::string& path);
    bool DecodeNextFrame();
    void ConfigureResampler();
    void Convert(const AVFrame* input, std::vector<int16_t>& interleaved);
    void Drain(std::vector<int16_t>& interleaved);
    void CheckCompleteness();
};

void AudioDecoder::State::Open(const std::string& path) {
    SilenceFfmpegLog();
    const bool fromStdin = path == "-";
    if (!fromStdin) CheckReadableFile(path);
    // "file:" keeps names with a colon from being taken as a protocol.
    const std::string url = fromStdin ? "" : "file:" + path;

    format = avformat_alloc_context();
    if (!format) throw DecodeError("out of memory");
    format->interrupt_callback = {&IsCancelled, const_cast<std::atomic<bool>*>(cancel)};
    if (fromStdin) {
        auto* buffer = static_cast<uint8_t*>(av_malloc(kInputBufferSize));
        if (buffer)
            standardInput = avio_alloc_context(buffer, kInputBufferSize, 0, &standardInputReader,
                                               &ReadStandardInput, nullptr, nullptr);
        if (!standardInput) {
            av_free(buffer);
            throw DecodeError("out of memory");
        }
        standardInputReader.cancel = cancel;
        format->pb = standardInput;
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    if (int rc = avformat_open_input(&format, url.c_str(), nullptr, nullptr); rc < 0) {
        format = nullptr;  // freed by the failed open
        if (rc == AVERROR_EXIT) throw DecodeError("interrupted");
        if (fromStdin && standardInputReader.bytesRead == 0)
            throw DecodeError("nothing came on standard input");
        if (rc == AVERROR_INVALIDDATA) throw DecodeError("not an audio or video file FFmpeg reads");
        throw DecodeError(AvErrorText(rc));
    }
    avformat_find_stream_info(format, nullptr);

    const AVCodec* decoder = nullptr;
    streamIndex = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (streamIndex == AVERROR_STREAM_NOT_FOUND) throw DecodeError("contains no audio stream");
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
    // frames on threads of their own; the PCM is the same as on one thread. Two are enough to
    // bring decoding below the analysis, which then sets the pace; one per core only competes
    // with the other songs of a batch and with everything else on a busy machine.
    if (decoder->capabilities & AV_CODEC_CAP_FRAME_THREADS) {
        codec->thread_count = 2;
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
    if (!fromStdin && std::strcmp(format->iformat->name, "wav") == 0) {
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
    swr_free(&resampler);
    av_channel_layout_uninit(&inLayout);
    inLayout = InputLayoutFor(frame->ch_layout);
    inRate = frame->sample_rate;
    if (inRate <= 0 || inRate > kHighestSourceRate)
        throw DecodeError(Printf("cannot convert its audio: a sample rate of %d Hz", inRate));
    inSampleFormat = frame->format;
    AVChannelLayout outLayout{};
    av_channel_layout_default(&outLayout, out.channels);
    int rc = swr_alloc_set_opts2(&resampler, &outLayout, AV_SAMPLE_FMT_S16, out.rate, &inLayout,
                                 static_cast<AVSampleFormat>(inSampleFormat), inRate, 0, nullptr);
    if (rc >= 0 && (rc = swr_init(resampler)) < 0 && inLayout.nb_channels > 2) {
        // No downmix is known for these speakers (or for this many channels without named
        // speakers): the channels are taken in pairs, even ones to the left and odd ones to
        // the right, each side the mean of its channels.
        const int channels = inLayout.nb_channels;
        const int left = (channels + 1) / 2;
        const int right = channels / 2;
        std::vector<double> matrix(2 * static_cast<size_t>(channels), 0.0);
        for (int c = 0; c < channels; ++c)
            matrix[(c % 2) * channels + c] = 1.0 / (c % 2 ? right : left);
        rc = swr_set_matrix(resampler, matrix.data(), channels);
        if (rc >= 0) rc = swr_init(resampler);
    }
    av_channel_layout_uninit(&outLayout);
    if (rc < 0) throw DecodeError("cannot convert its audio: " + AvErrorText(rc));
}

void AudioDecoder::State::Convert(const AVFrame* input, std::vector<int16_t>& interleaved) {
    const int inSamples = input ? input->nb_samples : 0;
    const int room = swr_get_out_samples(resampler, inSamples);
    if (room <= 0) return;
    const size_t before = interleaved.size();
    interleaved.resize(before + static_cast<size_t>(room) * out.channels);
    uint8_t* target = reinterpret_cast<uint8_t*>(interleaved.data() + before);
    int produced =
        swr_convert(resampler, &target, room,
                    input ? const_cast<const uint8_t**>(input->extended_data) : nullptr, inSamples);
    if (produced < 0) {
        interleaved.resize(before);
        ++corruptPackets;
        return;
    }
    interleaved.resize(before + static_cast<size_t>(produced) * out.channels);
    framesDelivered += produced;
}

// Hands over what the resampler still holds for the input it is configured for.
void AudioDecoder::State::Drain(std::vector<int16_t>& interleaved) {
    if (resampler) Convert(nullptr, interleaved);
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

AudioDecoder::AudioDecoder(const std::string& path, const std::atomic<bool>* cancel)
    : m_state(std::make_unique<State>()) {
    m_state->cancel = cancel;
    m_state->Open(path);
}

AudioDecoder::~AudioDecoder() = default;

PcmFormat AudioDecoder::Format() const { return m_state->out; }

PcmOrigin AudioDecoder::Origin() const { return m_state->origin; }

bool AudioDecoder::Read(std::vector<int16_t>& interleaved) {
    State& s = *m_state;
    if (s.finished) return false;
    if (!s.frameWaiting && !s.DecodeNextFrame()) {
        s.Drain(interleaved);
        s.finished = true;
        s.CheckCompleteness();
        return true;
    }
    s.frameWaiting = false;
    const bool inputChanged = !s.resampler || s.frame->sample_rate != s.inRate ||
                              s.frame->format != s.inSampleFormat ||
                              s.frame->ch_layout.nb_channels != s.inLayout.nb_channels;
    if (inputChanged) {
        s.Drain(interleaved);
        s.ConfigureResampler();
    }
    s.Convert(s.frame, interleaved);
    av_frame_unref(s.frame);
    return true;
}

std::vector<std::string> AudioDecoder::TakeWarnings() {
    return std::exchange(m_state->warnings, {});
}
