// Interleaved samples of another format to the 16-bit PCM the analyser takes, exactly as the
// decoder brings a file of that format to 16 bits, so that a host handed such samples (the
// GStreamer element, the Python module's float arrays) gives the program's results:
//   U8, float, double, 32-bit: FFmpeg's resampler at equal rates, without dithering (8 bits
//     shifted up, 32 bits truncated to their upper 16, floats rounded to the nearest and
//     clipped);
//   24 bits (packed in 3 bytes, or in the low 24 bits of 32): first placed in the upper 24
//     bits of 32, as FFmpeg's decoders of 24-bit WAV and FLAC deliver them, then as 32 bits;
//   signed 8 bits: shifted up by 8, as FFmpeg's FLAC decoder delivers 8-bit FLAC;
//   16 bits: as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct SwrContext;

enum class SampleEncoding { U8, S8, S16, S24Packed, S24In32, S32, F32, F64 };

// Bytes of one sample in the encoding.
size_t BytesPerSample(SampleEncoding encoding);

class Pcm16Converter {
  public:
    // `channels` is 1 or 2. Throws DecodeError when the resampler cannot be set up.
    Pcm16Converter(SampleEncoding encoding, int channels);
    ~Pcm16Converter();
    Pcm16Converter(const Pcm16Converter&) = delete;
    Pcm16Converter& operator=(const Pcm16Converter&) = delete;

    // Appends `frames` frames of `interleaved` (native byte order; 24-bit packed little-endian)
    // to `pcm`. Throws DecodeError when the resampler fails.
    void Convert(const void* interleaved, size_t frames, std::vector<int16_t>& pcm);

  private:
    void Resample(const uint8_t* interleaved, size_t frames, size_t sampleBytes, int16_t* out);

    SampleEncoding m_encoding;
    int m_channels;
    SwrContext* m_resampler = nullptr;
    std::vector<int32_t> m_widened;  // 24-bit samples placed in 32 bits
};
