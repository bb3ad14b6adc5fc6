// The entry point of the decoder module: AudioDecoder, with its errors as a status and a
// message, so that no exception crosses the module's boundary.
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

}  // namespace

extern "C" __attribute__((visibility("default"))) int TavloOpenDecoderOnThreads(
    const char* path, const std::atomic<bool>* cancel, int threads, PcmStream** stream, char* error,
    size_t errorSize) {
    static_assert(std::is_same_v<decltype(&TavloOpenDecoderOnThreads), DecoderModuleEntry>);
    *stream = nullptr;
    try {
        SplitOptions split;
        split.threads = threads;
        *stream = new AudioDecoder(path, cancel, split);
        return kDecoderOpened;
    } catch (const DecodeError& refused) {
        CopyMessage(refused.what(), error, errorSize);
        return kDecoderRefused;
    } catch (const std::bad_alloc&) {
        CopyMessage("out of memory", error, errorSize);
        return kDecoderOutOfMemory;
    } catch (const std::exception& other) {
        CopyMessage(other.what(), error, errorSize);
        return kDecoderRefused;
    }
}
