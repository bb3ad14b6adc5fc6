// The FFmpeg decoder as a module of its own (libtavlodecoder.so), so that a program that
// reads only plain WAV files never loads FFmpeg's libraries: the module is loaded on the
// first input that needs it. Its first export opens a file or standard input as AudioDecoder
// does, on up to `threads` decoding threads.
#pragma once

#include <atomic>
#include <cstddef>

#include "CompressedAudioEncoder.h"
#include "PcmStream.h"

constexpr const char* kDecoderModuleFileName = "libtavlodecoder.so";
// Named anew whenever its parameters change, so that a program never calls a module of
// another build with the wrong ones.
constexpr const char* kDecoderModuleEntry = "TavloOpenDecoderOnThreads";

enum DecoderModuleStatus : int {
    kDecoderOpened = 0,   // *stream holds the decoder; the caller deletes it
    kDecoderRefused = 1,  // error holds the reason (a DecodeError's message)
    kDecoderOutOfMemory = 2,
};

// `error` receives a NUL-terminated message of at most errorSize - 1 bytes.
using DecoderModuleEntry = int (*)(const char* path, const std::atomic<bool>* cancel, int threads,
                                   PcmStream** stream, char* error, size_t errorSize);

// The module's second export: a CompressedAudioEncoder (OpenCompressedAudioEncoder) for a page
// that carries a song the browser could not play as it is.
constexpr const char* kEncoderModuleEntry = "TavloOpenCompressedAudioEncoder";
using EncoderModuleEntry = int (*)(int rate, int channels, CompressedAudioEncoder** encoder,
                                   char* error, size_t errorSize);
