#include "SampleConverter.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

#include "DecodeError.h"
#include "Printf.h"
#include "SampleRateRule.h"

namespace {

std::string AvErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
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

}  // namespace

void OpenSampleConverter(SwrContext** converter, AVChannelLayout& inLayout, const AVFrame& frame,
                         const PcmFormat& out) {
    swr_free(converter);
    av_channel_layout_uninit(&inLayout);
    inLayout = InputLayoutFor(frame.ch_layout);
    const int inRate = frame.sample_rate;
    if (inRate <= 0 || inRate > kHighestSourceRate)
        throw DecodeError(Printf("cannot convert its audio: a sample rate of %d Hz", inRate));
    AVChannelLayout outLayout{};
    av_channel_layout_default(&outLayout, out.channels);
    int rc = swr_alloc_set_opts2(converter, &outLayout, AV_SAMPLE_FMT_S16, out.rate, &inLayout,
                                 static_cast<AVSampleFormat>(frame.format), inRate, 0, nullptr);
    if (rc >= 0 && (rc = swr_init(*converter)) < 0 && inLayout.nb_channels > 2) {
        // No downmix is known for these speakers (or for this many channels without named
        // speakers): the channels are taken in pairs, even ones to the left and odd ones to
        // the right, each side the mean of its channels.
        const int channels = inLayout.nb_channels;
        const int left = (channels + 1) / 2;
        const int right = channels / 2;
        std::vector<double> matrix(2 * static_cast<size_t>(channels), 0.0);
        for (int c = 0; c < channels; ++c)
            matrix[(c % 2) * channels + c] = 1.0 / (c % 2 ? right : left);
        rc = swr_set_matrix(*converter, matrix.data(), channels);
        if (rc >= 0) rc = swr_init(*converter);
    }
    av_channel_layout_uninit(&outLayout);
    if (rc < 0) throw DecodeError("cannot convert its audio: " + AvErrorText(rc));
}

namespace {

int ConvertInto(SwrContext* converter, const uint8_t* const* input, int inSamples, int channels,
                std::vector<int16_t>& interleaved) {
    const int room = swr_get_out_samples(converter, inSamples);
    if (room <= 0) return 0;
    const size_t before = interleaved.size();
    interleaved.resize(before + static_cast<size_t>(room) * channels);
    uint8_t* target = reinterpret_cast<uint8_t*>(interleaved.data() + before);
    const int produced =
        swr_convert(converter, &target, room, const_cast<const uint8_t**>(input), inSamples);
    interleaved.resize(before + static_cast<size_t>(std::max(produced, 0)) * channels);
    return produced;
}

}  // namespace

int ConvertFrame(SwrContext* converter, const AVFrame* input, int channels,
                 std::vector<int16_t>& interleaved) {
    if (!input) return ConvertInto(converter, nullptr, 0, channels, interleaved);
    return ConvertInto(converter, input->extended_data, input->nb_samples, channels, interleaved);
}

int ConvertSamples(SwrContext* converter, const AVFrame& input, int first, int count, int channels,
                   std::vector<int16_t>& interleaved) {
    const auto format = static_cast<AVSampleFormat>(input.format);
    const bool planar = av_sample_fmt_is_planar(format);
    const int inChannels = input.ch_layout.nb_channels;
    const size_t offset = static_cast<size_t>(av_get_bytes_per_sample(format)) *
                          static_cast<size_t>(planar ? 1 : inChannels) * static_cast<size_t>(first);
    std::vector<const uint8_t*> planes(planar ? inChannels : 1);
    for (size_t p = 0; p < planes.size(); ++p) planes[p] = input.extended_data[p] + offset;
    return ConvertInto(converter, planes.data(), count, channels, interleaved);
}
