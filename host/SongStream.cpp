/*
 * Opens song inputs and the page's encoder. Apart from plain WAV files, this means looking up an
 * entry in the decoder module and calling it with a slot for the object and an error buffer. Taken
 * then turns the returned status into an owned object or an exception.
 */
#include "SongStream.h"

#include <new>

#include "AudioDecoder.h"
#include "DecoderModule.h"
#include "HostModule.h"
#include "WavFileReader.h"

namespace {

// Does not return null: a failed load becomes a DecodeError, so callers use the result unchecked.
void* DecoderModuleEntryPoint(const char* entry) {
    std::string failure;
    void* open =
        LoadHostModuleEntry(kDecoderModuleFileName, entry, "the FFmpeg decoder module", failure);
    if (!open) throw DecodeError(failure);
    return open;
}

// What an entry made, or its failure thrown again.
template <class Made>
std::unique_ptr<Made> Taken(int status, Made* made, const char* error) {
    // Ownership is taken only on kDecoderOpened; with any other status `made` is left alone.
    switch (status) {
        case kDecoderOpened:
            return std::unique_ptr<Made>(made);
        case kDecoderOutOfMemory:
            throw std::bad_alloc();
        default:
            throw DecodeError(error);
    }
}

}  // namespace

std::unique_ptr<PcmStream> OpenSongStream(const std::string& path, const std::atomic<bool>* cancel,
                                          int decodeThreads) {
    if (auto wav = OpenPlainWav(path)) return wav;
    const auto open =
        reinterpret_cast<DecoderModuleEntry>(DecoderModuleEntryPoint(kDecoderModuleEntry));
    PcmStream* stream = nullptr;
    // Zeroed, so that it is a valid string even if the entry writes no message.
    char error[512] = {};
    const int status = open(path.c_str(), cancel, decodeThreads, &stream, error, sizeof error);
    return Taken(status, stream, error);
}

std::unique_ptr<CompressedAudioEncoder> OpenSongEncoder(int rate, int channels) {
    const auto open =
        reinterpret_cast<EncoderModuleEntry>(DecoderModuleEntryPoint(kEncoderModuleEntry));
    CompressedAudioEncoder* encoder = nullptr;
    char error[512] = {};
    const int status = open(rate, channels, &encoder, error, sizeof error);
    return Taken(status, encoder, error);
}
