// The PCM of one input: a plain WAV file read directly, anything else through the FFmpeg
// decoder module, which is loaded on the first input that needs it.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "CompressedAudioEncoder.h"
#include "PcmStream.h"

// Throws DecodeError when the input cannot be decoded, or when it needs FFmpeg and the
// decoder module cannot be loaded. A long MP3 or Vorbis file may be decoded on up to
// `decodeThreads` threads, with the same samples as on one.
std::unique_ptr<PcmStream> OpenSongStream(const std::string& path, const std::atomic<bool>* cancel,
                                          int decodeThreads = 1);

// The page's audio encoder (OpenCompressedAudioEncoder) from the decoder module, loaded now if
// no input has needed it yet. Throws DecodeError when it cannot be loaded or opened.
std::unique_ptr<CompressedAudioEncoder> OpenSongEncoder(int rate, int channels);
