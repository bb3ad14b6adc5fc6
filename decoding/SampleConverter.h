// The conversion of decoded frames into the interleaved signed 16-bit PCM that is delivered:
// swresample set up for the input a frame has, mixing wider layouts down to stereo.
#pragma once

#include <cstdint>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
}

#include "PcmStream.h"

// The input side a converter is set up for; a frame of another shape needs another one.
struct FrameShape {
    int rate = 0;
    int sampleFormat = -1;
    int channels = 0;

    static FrameShape Of(const AVFrame& frame) {
        return {frame.sample_rate, frame.format, frame.ch_layout.nb_channels};
    }
    bool operator==(const FrameShape&) const = default;
};

// Sets `*converter` up (freeing what it held) to convert frames shaped like `frame` to `out`;
// `inLayout` receives the layout it converts from. Throws DecodeError when it cannot.
void OpenSampleConverter(SwrContext** converter, AVChannelLayout& inLayout, const AVFrame& frame,
                         const PcmFormat& out);

// Appends the converted samples of `input` (nullptr: what the converter still holds) to
// `interleaved`; the number of frames appended, or -1 when the conversion failed.
int ConvertFrame(SwrContext* converter, const AVFrame* input, int channels,
                 std::vector<int16_t>& interleaved);

// The same for `count` samples of `input` from its sample `first` on.
int ConvertSamples(SwrContext* converter, const AVFrame& input, int first, int count, int channels,
                   std::vector<int16_t>& interleaved);
