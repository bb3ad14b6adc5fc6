// The entry point of the decoder module: AudioDecoder, with its errors as a status and a
// message, so that no exception crosses the module's boundary; and the page's audio encoder.
#include <cstring>
#include <new>

#include "AudioDecoder.h"
#include "DecoderModule.h"

namespace {

void CopyMessage(const char* message, char* error, size_t errorSize) {
    if (!error || errorSize == 0) return;
    std::strncpy(error, message, errorSize - 1);
    error[errorSize - 1] = '\0';
}

// Runs `open`, which sets what it made; its failure becomes a status and the message.
template <class Open>
int Guarded(Open open, char* error, size_t errorSize) {
    try {
        open();
        return kDecoderOpened;
    } catch (const std::bad_alloc&) {
        CopyMessage("out of memory", error, errorSize);
        return kDecoderOutOfMemory;
    } catch (const std::exception& refused) {
        CopyMessage(refused.what(), error, errorSize);
        return kDecoderRefused;
    }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int TavloOpenDecoderOnThreads(
    const char* path, const std::atomic<bool>* cancel, int threads, PcmStream** stream, char* error,
    size_t errorSize) {
    static_assert(std::is_same_v<decltype(&TavloOpenDecoderOnThreads), DecoderModuleEntry>);
    *stream = nullptr;
    return Guarded(
        [&] {
            SplitOptions split;
            split.threads = threads;
            *stream = new AudioDecoder(path, cancel, split);
        },
        error, errorSize);
}

extern "C" __attribute__((visibility("default"))) int TavloOpenCompressedAudioEncoder(
    int rate, int channels, CompressedAudioEncoder** encoder, char* error, size_t errorSize) {
    static_assert(std::is_same_v<decltype(&TavloOpenCompressedAudioEncoder), EncoderModuleEntry>);
    *encoder = nullptr;
    return Guarded([&] { *encoder = OpenCompressedAudioEncoder(rate, channels).release(); }, error,
                   errorSize);
}
