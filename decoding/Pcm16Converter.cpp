/*
 * Brings interleaved samples to 16 bits by a plain copy, by a multiplication, or by swresample run
 * at equal rates. The constructor allocates a resampler just for the encodings ResampledFormat
 * maps to a libav format, and Convert later switches on the same encoding, so the two must agree:
 * a case that calls Resample needs a format there. Convert grows the output first and writes into
 * the new tail, with 24-bit input passing through m_widened. Resampler and scratch buffer are
 * reused from call to call, so one instance must not convert on two threads at once.
 */
#include "Pcm16Converter.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <string>

#include "DecodeError.h"

namespace {

// Any rate in the analyser's range: with equal rates the resampler only converts.
constexpr int kConversionRate = 44100;
// Frames per call: the int counts of swr_convert stay far from overflow.
constexpr size_t kFramesPerCall = size_t(1) << 20;

std::string AvErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// What the resampler converts from, for the encodings it converts.
AVSampleFormat ResampledFormat(SampleEncoding encoding) {
    switch (encoding) {
        case SampleEncoding::U8:
            return AV_SAMPLE_FMT_U8;
        // Convert widens both 24-bit forms to 32 bits before Resample sees them, hence the shared
        // format.
        case SampleEncoding::S24Packed:
        case SampleEncoding::S24In32:
        case SampleEncoding::S32:
            return AV_SAMPLE_FMT_S32;
        case SampleEncoding::F32:
            return AV_SAMPLE_FMT_FLT;
        case SampleEncoding::F64:
            return AV_SAMPLE_FMT_DBL;
        // Convert handles these two itself; the NONE returned below makes the constructor leave
        // m_resampler null.
        case SampleEncoding::S8:
        case SampleEncoding::S16:
            break;
    }
    return AV_SAMPLE_FMT_NONE;
}

}  // namespace

size_t BytesPerSample(SampleEncoding encoding) {
    switch (encoding) {
        case SampleEncoding::U8:
        case SampleEncoding::S8:
            return 1;
        case SampleEncoding::S16:
            return 2;
        case SampleEncoding::S24Packed:
            return 3;
        case SampleEncoding::S24In32:
        case SampleEncoding::S32:
        case SampleEncoding::F32:
            return 4;
        case SampleEncoding::F64:
            return 8;
    }
    return 0;
}

Pcm16Converter::Pcm16Converter(SampleEncoding encoding, int channels)
    : m_encoding(encoding), m_channels(channels) {
    const AVSampleFormat format = ResampledFormat(encoding);
    if (format == AV_SAMPLE_FMT_NONE) return;
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, channels);
    int rc = swr_alloc_set_opts2(&m_resampler, &layout, AV_SAMPLE_FMT_S16, kConversionRate, &layout,
                                 format, kConversionRate, 0, nullptr);
    av_channel_layout_uninit(&layout);
    if (rc >= 0) rc = swr_init(m_resampler);
    if (rc < 0) {
        // The destructor does not run when a constructor throws, so the resampler is freed here.
        swr_free(&m_resampler);
        throw DecodeError("cannot convert the samples: " + AvErrorText(rc));
    }
}

Pcm16Converter::~Pcm16Converter() { swr_free(&m_resampler); }

void Pcm16Converter::Resample(const uint8_t* interleaved, size_t frames, size_t sampleBytes,
                              int16_t* out) {
    const size_t inFrameBytes = sampleBytes * m_channels;
    // Long input goes in pieces: 1,500,000 frames are converted as 1,048,576 and then 451,424.
    for (size_t done = 0; done < frames;) {
        const size_t count = std::min(kFramesPerCall, frames - done);
        const uint8_t* in = interleaved + done * inFrameBytes;
        auto* target = reinterpret_cast<uint8_t*>(out + done * m_channels);
        const int produced = swr_convert(m_resampler, &target, static_cast<int>(count), &in,
                                         static_cast<int>(count));
        // A smaller count is an error too, since the rest of the piece would stay at the zeros
        // Convert's resize put there.
        if (produced != static_cast<int>(count))
            throw DecodeError("cannot convert the samples: " +
                              (produced < 0 ? AvErrorText(produced)
                                            : std::string("the resampler held samples back")));
        done += count;
    }
}

void Pcm16Converter::Convert(const void* interleaved, size_t frames, std::vector<int16_t>& pcm) {
    const size_t samples = frames * m_channels;
    const size_t before = pcm.size();
    pcm.resize(before + samples);
    // Taken after the resize, which may move the buffer.
    int16_t* out = pcm.data() + before;
    const auto* bytes = static_cast<const uint8_t*>(interleaved);
    switch (m_encoding) {
        case SampleEncoding::S16:
            std::memcpy(out, bytes, samples * sizeof(int16_t));
            return;
        case SampleEncoding::S8:
            // The cast to int8_t restores the sign: byte 0x80 is -128 and gives -32768, 0x7F gives
            // 32512, so the product always fits.
            for (size_t i = 0; i < samples; ++i)
                out[i] = static_cast<int16_t>(static_cast<int8_t>(bytes[i]) * 256);
            return;
        case SampleEncoding::S24Packed:
            m_widened.resize(samples);
            for (size_t i = 0; i < samples; ++i) {
                const uint8_t* s = bytes + 3 * i;
                // The lowest byte comes first and the sign bit lands in bit 31: bytes 01 02 83
                // become 0x83020100. Shifting as unsigned keeps the top byte from overflowing a
                // signed int.
                m_widened[i] = static_cast<int32_t>(static_cast<uint32_t>(s[0]) << 8 |
                                                    static_cast<uint32_t>(s[1]) << 16 |
                                                    static_cast<uint32_t>(s[2]) << 24);
            }
            Resample(reinterpret_cast<const uint8_t*>(m_widened.data()), frames, sizeof(int32_t),
                     out);
            return;
        case SampleEncoding::S24In32: {
            m_widened.resize(samples);
            std::memcpy(m_widened.data(), bytes, samples * sizeof(int32_t));
            // The shift drops the top byte, so it does not matter how the input filled it:
            // 0x00FFFFFF and 0xFFFFFFFF both become -256.
            for (int32_t& s : m_widened) s = static_cast<int32_t>(static_cast<uint32_t>(s) << 8);
            Resample(reinterpret_cast<const uint8_t*>(m_widened.data()), frames, sizeof(int32_t),
                     out);
            return;
        }
        case SampleEncoding::U8:
        case SampleEncoding::S32:
        case SampleEncoding::F32:
        case SampleEncoding::F64:
            Resample(bytes, frames, BytesPerSample(m_encoding), out);
            return;
    }
}
