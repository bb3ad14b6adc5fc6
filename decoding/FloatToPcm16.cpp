/*
 * Each overload sets up a converter of its own for the one call, so a resampler is allocated and
 * freed every time and nothing carries over between buffers.
 */
#include "FloatToPcm16.h"

#include "Pcm16Converter.h"

std::vector<int16_t> FloatToPcm16(const float* interleaved, size_t frames, int channels) {
    std::vector<int16_t> pcm;
    Pcm16Converter(SampleEncoding::F32, channels).Convert(interleaved, frames, pcm);
    return pcm;
}

std::vector<int16_t> FloatToPcm16(const double* interleaved, size_t frames, int channels) {
    std::vector<int16_t> pcm;
    Pcm16Converter(SampleEncoding::F64, channels).Convert(interleaved, frames, pcm);
    return pcm;
}
