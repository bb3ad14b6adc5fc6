/*
 * Opens a song with the direct WAV reader if that accepts it, otherwise through the decoder
 * module, whose status codes become exceptions here.
 */
#include "SongStream.h"

#include <new>

#include "AudioDecoder.h"
#include "DecoderModule.h"
#include "HostModule.h"
#include "WavFileReader.h"

std::unique_ptr<PcmStream> OpenSongStream(const std::string& path, const std::atomic<bool>* cancel,
                                          int decodeThreads) {
    if (auto wav = OpenPlainWav(path)) return wav;
    std::string failure;
    const auto open = reinterpret_cast<DecoderModuleEntry>(LoadHostModuleEntry(
        kDecoderModuleFileName, kDecoderModuleEntry, "the FFmpeg decoder module", failure));
    if (!open) throw DecodeError(failure);
    PcmStream* stream = nullptr;
    // Zeroed, so that a module which writes no message still leaves a terminated string for
    // DecodeError.
    char error[512] = {};
    switch (open(path.c_str(), cancel, decodeThreads, &stream, error, sizeof error)) {
        case kDecoderOpened:
            // The caller owns the stream from here on.
            return std::unique_ptr<PcmStream>(stream);
        case kDecoderOutOfMemory:
            throw std::bad_alloc();
        default:
            throw DecodeError(error);
    }
}
