// Interleaved 16-bit PCM into a compressed file that every browser plays from a data: URL:
// Opus in WebM, made in memory. Fed the frames a host decodes anyway, so that a song is never
// decoded twice for its page.
//
//   auto encoder = OpenCompressedAudioEncoder(format.rate, format.channels);
//   encoder->Feed(block);                      // every decoded block, in any sizes
//   const std::string webm = encoder->Finish();
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

// The file's media type, as a data: URL names it.
inline constexpr const char* kCompressedAudioMimeType = "audio/webm";

class CompressedAudioEncoder {
  public:
    virtual ~CompressedAudioEncoder() = default;
    // Frames of the channels the encoder was opened with; throws DecodeError when FFmpeg fails.
    virtual void Feed(std::span<const std::int16_t> interleaved) = 0;
    // The bytes of the file made so far.
    virtual std::size_t Size() const = 0;
    // The whole file; nothing may be fed afterwards.
    virtual std::string Finish() = 0;
};

// An encoder for `rate` Hz and 1 or 2 `channels` (more are mixed to two); throws DecodeError
// when FFmpeg lacks the Opus encoder or the WebM muxer.
std::unique_ptr<CompressedAudioEncoder> OpenCompressedAudioEncoder(int rate, int channels);
