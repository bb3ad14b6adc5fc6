/*
 * Turns blocks of 16-bit samples into an Opus stream inside a WebM file held in a string. Samples
 * go through the resampler into a queue, leave it in frames of the encoder's size, and the
 * resulting packets pass through the muxer and its I/O buffer into the string. The queue bridges
 * blocks of arbitrary length and the fixed length the encoder wants. Construction writes the file
 * header, Feed may then be called repeatedly, and Finish empties the stages in order before
 * handing the string over.
 */
#include "CompressedAudioEncoder.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "DecodeError.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace {

constexpr int kOpusRate = 48000;  // the only rate Opus codes at full band
constexpr int kBitsPerSecondPerChannel = 48000;
// Of libopus's 0 to 10 (its default): a little quality for a much shorter run (5 minutes of
// stereo in about 2 s instead of 3.5 s).
constexpr int kComplexity = 5;

[[noreturn]] void Fail(const std::string& what, int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    throw DecodeError("cannot compress the song: " + what + " (" + text + ")");
}

// Only negative codes are errors in FFmpeg, so results that are counts, such as the frames
// swr_convert made, can be passed here as they are.
void Check(int code, const char* what) {
    if (code < 0) Fail(what, code);
}

// The file grows in memory; the muxer seeks back to fill in the duration and the cues.
struct MemoryFile {
    std::string bytes;
    // Where the next write lands. Seek can move it back into written bytes or past the end.
    std::size_t at = 0;

    static int Write(void* opaque, uint8_t* data, int size) {  // FFmpeg 5 passes no const
        auto& file = *static_cast<MemoryFile*>(opaque);
        const auto n = static_cast<std::size_t>(size);
        // Grows only when the write passes the end, so a write after seeking back replaces bytes
        // in place: with 100 bytes and at = 40, writing 8 keeps the size at 100, while at = 96
        // makes it 104.
        if (file.bytes.size() < file.at + n) file.bytes.resize(file.at + n);
        std::memcpy(file.bytes.data() + file.at, data, n);
        file.at += n;
        return size;
    }
    static int64_t Seek(void* opaque, int64_t offset, int whence) {
        auto& file = *static_cast<MemoryFile*>(opaque);
        const auto size = static_cast<int64_t>(file.bytes.size());
        // A size query, not a move: the position must stay as it is.
        if (whence & AVSEEK_SIZE) return size;
        // The mask drops FFmpeg's extra flag bits such as AVSEEK_FORCE and leaves SEEK_SET,
        // SEEK_CUR or SEEK_END.
        const int64_t base = (whence & 3) == SEEK_CUR   ? static_cast<int64_t>(file.at)
                             : (whence & 3) == SEEK_END ? size
                                                        : 0;
        if (base + offset < 0) return AVERROR(EINVAL);
        file.at = static_cast<std::size_t>(base + offset);
        return base + offset;
    }
};

class OpusWebmEncoder final : public CompressedAudioEncoder {
  public:
    OpusWebmEncoder(int rate, int channels) : m_inChannels(channels) {
        try {
            Open(rate, channels);
        } catch (...) {
            // The destructor does not run when a constructor throws, so whatever Open had made by
            // then is freed here.
            Release();
            throw;
        }
    }
    ~OpusWebmEncoder() override { Release(); }

    OpusWebmEncoder(const OpusWebmEncoder&) = delete;
    OpusWebmEncoder& operator=(const OpusWebmEncoder&) = delete;

    void Feed(std::span<const std::int16_t> interleaved) override {
        const int frames = static_cast<int>(interleaved.size() / m_inChannels);
        // An empty block must not reach Resample: its data pointer may be null, which there means
        // flushing the resampler.
        if (frames > 0) Resample(reinterpret_cast<const uint8_t*>(interleaved.data()), frames);
        EncodeWhole(false);
    }

    std::size_t Size() const override { return m_file.bytes.size(); }

    // Empties the stages from front to back, as each can still pass samples or packets to the
    // next. The string is moved out at the end, so Size no longer tells the file's length
    // afterwards.
    std::string Finish() override {
        Resample(nullptr, 0);  // what the resampler still holds
        EncodeWhole(true);
        // A null frame tells the encoder that the input has ended, and Send then collects the
        // packets it held back.
        Send(nullptr);
        Check(av_write_trailer(m_format), "cannot end the WebM file");
        avio_flush(m_io);
        return std::move(m_file.bytes);
    }

  private:
    void Open(int rate, int channels) {
        const AVCodec* codec = avcodec_find_encoder_by_name("libopus");
        if (!codec) throw DecodeError("cannot compress the song: FFmpeg has no Opus encoder");
        Check(avformat_alloc_output_context2(&m_format, nullptr, "webm", nullptr), "no WebM muxer");
        constexpr int kBufferSize = 1 << 16;
        // Must come from av_malloc, because FFmpeg may replace the buffer and frees it with its
        // own allocator. Once m_io exists, the buffer is released through it.
        auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
        m_io = avio_alloc_context(buffer, kBufferSize, 1, &m_file, nullptr, &MemoryFile::Write,
                                  &MemoryFile::Seek);
        if (!m_io) {
            av_free(buffer);
            throw std::bad_alloc();
        }
        m_format->pb = m_io;
        // The same song gives the same file: no random identifier, no library version.
        m_format->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_BITEXACT;

        m_codec = avcodec_alloc_context3(codec);
        if (!m_codec) throw std::bad_alloc();
        const int outChannels = std::min(channels, 2);
        av_channel_layout_default(&m_codec->ch_layout, outChannels);
        m_codec->sample_rate = kOpusRate;
        m_codec->sample_fmt = AV_SAMPLE_FMT_S16;
        // 48000 bits per second for mono, 96000 for stereo.
        m_codec->bit_rate = int64_t{kBitsPerSecondPerChannel} * outChannels;
        // One tick is one output sample, which lets m_pts simply count samples.
        m_codec->time_base = {1, kOpusRate};
        m_codec->flags |= AV_CODEC_FLAG_BITEXACT;
        m_codec->compression_level = kComplexity;
        // Has to be set before avcodec_open2, which then puts the codec header into the extradata
        // that the stream parameters carry to the muxer.
        if (m_format->oformat->flags & AVFMT_GLOBALHEADER)
            m_codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        Check(avcodec_open2(m_codec, codec, nullptr), "cannot open the Opus encoder");

        m_stream = avformat_new_stream(m_format, nullptr);
        if (!m_stream) throw std::bad_alloc();
        // Only a wish: avformat_write_header may choose another time base, which is why Send
        // rescales each packet.
        m_stream->time_base = m_codec->time_base;
        Check(avcodec_parameters_from_context(m_stream->codecpar, m_codec), "codec parameters");
        Check(avformat_write_header(m_format, nullptr), "cannot begin the WebM file");

        AVChannelLayout in{};
        av_channel_layout_default(&in, channels);
        const int made = swr_alloc_set_opts2(&m_resampler, &m_codec->ch_layout, AV_SAMPLE_FMT_S16,
                                             kOpusRate, &in, AV_SAMPLE_FMT_S16, rate, 0, nullptr);
        // The resampler keeps its own copy of the layout, so this one is freed before the check,
        // which may throw.
        av_channel_layout_uninit(&in);
        Check(made, "cannot set up the resampler");
        Check(swr_init(m_resampler), "cannot set up the resampler");
        // Room for one encoder frame to begin with; av_audio_fifo_write enlarges the queue when
        // needed. The frame size is known only after avcodec_open2.
        m_fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_S16, outChannels, m_codec->frame_size);
        m_frame = av_frame_alloc();
        m_packet = av_packet_alloc();
        if (!m_fifo || !m_frame || !m_packet) throw std::bad_alloc();
    }

    // Also runs on a half-opened encoder, so each pointer may still be null. m_stream belongs to
    // m_format and goes with it.
    void Release() {
        av_packet_free(&m_packet);
        av_frame_free(&m_frame);
        if (m_fifo) av_audio_fifo_free(m_fifo);
        swr_free(&m_resampler);
        avcodec_free_context(&m_codec);
        if (m_io) {
            // Frees the buffer the context holds now, which need not be the one Open allocated;
            // avio_context_free leaves it alone.
            av_freep(&m_io->buffer);
            avio_context_free(&m_io);
        }
        avformat_free_context(m_format);
        m_fifo = nullptr;
        m_io = nullptr;
        m_format = nullptr;
    }

    void Resample(const uint8_t* in, int frames) {
        // An upper bound that includes samples the resampler still holds; swr_convert returns how
        // many were really made. From 44100 Hz, 4410 frames become about 4800.
        const int room = swr_get_out_samples(m_resampler, frames);
        if (room <= 0) return;
        m_resampled.resize(static_cast<std::size_t>(room) * m_codec->ch_layout.nb_channels);
        // Taken after the resize, which may move the storage. Packed samples need just one plane
        // pointer, whatever the channel count.
        uint8_t* out = reinterpret_cast<uint8_t*>(m_resampled.data());
        const uint8_t* ins[] = {in};
        const int made = swr_convert(m_resampler, &out, room, in ? ins : nullptr, frames);
        Check(made, "cannot resample the song");
        if (made > 0)
            Check(av_audio_fifo_write(m_fifo, reinterpret_cast<void**>(&out), made),
                  "out of memory");
    }

    // Encodes every whole frame the queue holds, and at the end the rest (Opus takes a shorter
    // last frame).
    void EncodeWhole(bool last) {
        // With a frame size of 960 and 2000 samples per channel queued, two frames go out at pts 0
        // and 960, and 80 samples wait for the next block or the end.
        const int frameSize = m_codec->frame_size;
        while (av_audio_fifo_size(m_fifo) >= frameSize ||
               (last && av_audio_fifo_size(m_fifo) > 0)) {
            const int n = std::min(frameSize, av_audio_fifo_size(m_fifo));
            // Drops the last round's buffer, which the encoder may still reference, so that
            // av_frame_get_buffer below makes a new one from the count, format and layout set
            // here.
            av_frame_unref(m_frame);
            m_frame->nb_samples = n;
            m_frame->format = AV_SAMPLE_FMT_S16;
            m_frame->sample_rate = kOpusRate;
            Check(av_channel_layout_copy(&m_frame->ch_layout, &m_codec->ch_layout), "layout");
            Check(av_frame_get_buffer(m_frame, 0), "out of memory");
            if (av_audio_fifo_read(m_fifo, reinterpret_cast<void**>(m_frame->data), n) != n)
                Fail("cannot queue the samples", AVERROR_BUG);
            m_frame->pts = m_pts;
            m_pts += n;
            Send(m_frame);
        }
    }

    // Takes packets until the encoder wants more input (EAGAIN) or has ended (EOF). Leaving none
    // behind keeps the next avcodec_send_frame from being refused.
    void Send(const AVFrame* frame) {
        Check(avcodec_send_frame(m_codec, frame), "cannot encode the song");
        for (;;) {
            const int got = avcodec_receive_packet(m_codec, m_packet);
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
            Check(got, "cannot encode the song");
            // From samples to the muxer's ticks: with a stream time base of 1/1000, pts 960
            // becomes 20.
            av_packet_rescale_ts(m_packet, m_codec->time_base, m_stream->time_base);
            m_packet->stream_index = m_stream->index;
            // Takes over the packet's data and leaves m_packet blank, ready for the next round.
            Check(av_interleaved_write_frame(m_format, m_packet), "cannot write the WebM file");
        }
    }

    int m_inChannels;
    // m_io holds this member's address, so the encoder object must stay where it was built.
    MemoryFile m_file;
    AVFormatContext* m_format = nullptr;
    AVIOContext* m_io = nullptr;
    AVCodecContext* m_codec = nullptr;
    AVStream* m_stream = nullptr;
    SwrContext* m_resampler = nullptr;
    AVAudioFifo* m_fifo = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    std::vector<std::int16_t> m_resampled;
    int64_t m_pts = 0;
};

}  // namespace

std::unique_ptr<CompressedAudioEncoder> OpenCompressedAudioEncoder(int rate, int channels) {
    // Feed divides by the channel count, so zero must be turned away here.
    if (rate <= 0 || channels <= 0)
        throw DecodeError("cannot compress the song: no rate or no channels");
    return std::make_unique<OpusWebmEncoder>(rate, channels);
}
