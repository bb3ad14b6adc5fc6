#include "SongStream.h"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>
#include <new>

#include "AudioDecoder.h"
#include "DecoderModule.h"
#include "ModuleLocation.h"
#include "WavFileReader.h"

namespace {

struct LoadedDecoder {
    DecoderModuleEntry open = nullptr;
    std::string failure;  // why it could not be loaded
};

// Beside the program first (the build tree), then where an installation puts it. Loaded once
// per process and never unloaded: the streams it makes run its code.
const LoadedDecoder& DecoderModule() {
    static LoadedDecoder loaded;
    static std::once_flag once;
    std::call_once(once, [] {
        const std::filesystem::path dir = HostkitDirectory();
        std::string errors;
        for (const auto& candidate :
             {dir / kDecoderModuleFileName,
              (dir / TAVLO_DECODER_INSTALL_RELATIVE_DIR / kDecoderModuleFileName)
                  .lexically_normal()}) {
            std::error_code missing;
            if (!std::filesystem::exists(candidate, missing)) {
                errors += (errors.empty() ? "" : ", ") + candidate.string() + " (missing)";
                continue;
            }
            void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handle) {
                errors += (errors.empty() ? "" : ", ") + std::string(dlerror());
                continue;
            }
            if (auto* entry =
                    reinterpret_cast<DecoderModuleEntry>(dlsym(handle, kDecoderModuleEntry))) {
                loaded.open = entry;
                return;
            }
            errors += (errors.empty() ? "" : ", ") + candidate.string() + " (no " +
                      kDecoderModuleEntry + ")";
            dlclose(handle);
        }
        loaded.failure = "cannot load the FFmpeg decoder module: " + errors;
    });
    return loaded;
}

}  // namespace

std::unique_ptr<PcmStream> OpenSongStream(const std::string& path, const std::atomic<bool>* cancel,
                                          int decodeThreads) {
    if (auto wav = OpenPlainWav(path)) return wav;
    const LoadedDecoder& decoder = DecoderModule();
    if (!decoder.open) throw DecodeError(decoder.failure);
    PcmStream* stream = nullptr;
    char error[512] = {};
    switch (decoder.open(path.c_str(), cancel, decodeThreads, &stream, error, sizeof error)) {
        case kDecoderOpened:
            return std::unique_ptr<PcmStream>(stream);
        case kDecoderOutOfMemory:
            throw std::bad_alloc();
        default:
            throw DecodeError(error);
    }
}
