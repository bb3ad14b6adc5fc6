/*
 * Both overloads run one template that sets up a resampler with the same rate and layout on each
 * side, then feeds it the input in bounded blocks. Every block must come out as long as it went
 * in, since output positions are computed from input positions.
 */
#include "FloatToPcm16.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <memory>
#include <string>

#include "AudioDecoder.h"

namespace {

// Any rate in the analyser's range: with equal rates the resampler only converts.
constexpr int kConversionRate = 44100;
// Frames per call: the int counts of swr_convert stay far from overflow.
constexpr size_t kFramesPerCall = size_t(1) << 20;

// swr_free wants the address of a pointer, so it clears only this local copy.
struct SwrFree {
    void operator()(SwrContext* context) const { swr_free(&context); }
};

std::string AvErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// `inFormat` must describe `Sample` in its packed form: the data passes as raw bytes through a
// single plane pointer.
template <class Sample>
std::vector<int16_t> Convert(const Sample* interleaved, size_t frames, int channels,
                             AVSampleFormat inFormat) {
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, channels);
    SwrContext* raw = nullptr;
    int rc = swr_alloc_set_opts2(&raw, &layout, AV_SAMPLE_FMT_S16, kConversionRate, &layout,
                                 inFormat, kConversionRate, 0, nullptr);
    // Owned before the checks below, so a throw still frees the context.
    std::unique_ptr<SwrContext, SwrFree> resampler(raw);
    av_channel_layout_uninit(&layout);
    if (rc >= 0) rc = swr_init(resampler.get());
    if (rc < 0) throw DecodeError("cannot convert the float samples: " + AvErrorText(rc));

    std::vector<int16_t> pcm(frames * static_cast<size_t>(channels));
    // 2,500,000 frames go as two blocks of 1,048,576 and one of 402,848; with no frames the result
    // is empty.
    for (size_t done = 0; done < frames;) {
        const size_t count = std::min(kFramesPerCall, frames - done);
        const auto* in = reinterpret_cast<const uint8_t*>(interleaved + done * channels);
        auto* out = reinterpret_cast<uint8_t*>(pcm.data() + done * channels);
        const int produced = swr_convert(resampler.get(), &out, static_cast<int>(count), &in,
                                         static_cast<int>(count));
        // A shorter block would leave zeros in `pcm`, as `done` advances by the full count.
        if (produced != static_cast<int>(count))
            throw DecodeError("cannot convert the float samples: " +
                              (produced < 0 ? AvErrorText(produced)
                                            : std::string("the resampler held samples back")));
        done += count;
    }
    return pcm;
}

}  // namespace

std::vector<int16_t> FloatToPcm16(const float* interleaved, size_t frames, int channels) {
    return Convert(interleaved, frames, channels, AV_SAMPLE_FMT_FLT);
}

std::vector<int16_t> FloatToPcm16(const double* interleaved, size_t frames, int channels) {
    return Convert(interleaved, frames, channels, AV_SAMPLE_FMT_DBL);
}
