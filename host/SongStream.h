// The PCM of one input: a plain WAV file read directly, anything else through the FFmpeg
// decoder module, which is loaded on the first input that needs it.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "PcmStream.h"

// Throws DecodeError when the input cannot be decoded, or when it needs FFmpeg and the
// decoder module cannot be loaded. A long MP3 or Vorbis file may be decoded on up to
// `decodeThreads` threads, with the same samples as on one.
std::unique_ptr<PcmStream> OpenSongStream(const std::string& path, const std::atomic<bool>* cancel,
                                          int decodeThreads = 1);
