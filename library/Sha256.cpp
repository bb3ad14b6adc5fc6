/*
 * Computes SHA-256 through three Nettle functions looked up at run time. The first call that needs
 * them loads the library, and the outcome, pointers or an error text, stays in one static table
 * for the rest of the process. Available hands that error text back, while the constructor and the
 * hashing methods throw it as Sha256Unavailable.
 */
#include "Sha256.h"

#include <dlfcn.h>
#include <nettle/sha2.h>

#include <mutex>

#include "hostkit/Utf8Text.h"

namespace {

// Nettle is loaded on first use, so that a run that hashes nothing (no manifest, no skipping)
// does not load it at start-up.
struct NettleSha256 {
    decltype(&nettle_sha256_init) init = nullptr;
    decltype(&nettle_sha256_update) update = nullptr;
    decltype(&nettle_sha256_digest) digest = nullptr;
    std::string error;
};

const NettleSha256& Nettle() {
    static NettleSha256 nettle;
    static std::once_flag loaded;
    // A failed load counts as done too: the lambda returns normally, so later calls find the same
    // error and do not try again.
    std::call_once(loaded, [] {
        // The handle is not closed, because the pointers kept in the table lead into the library.
        void* library = dlopen(TAVLO_NETTLE_SONAME, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            const char* why = dlerror();
            nettle.error = std::string("cannot load " TAVLO_NETTLE_SONAME " for SHA-256: ") +
                           (why ? why : "unknown error");
            return;
        }
        nettle.init = reinterpret_cast<decltype(nettle.init)>(dlsym(library, "nettle_sha256_init"));
        nettle.update =
            reinterpret_cast<decltype(nettle.update)>(dlsym(library, "nettle_sha256_update"));
        nettle.digest =
            reinterpret_cast<decltype(nettle.digest)>(dlsym(library, "nettle_sha256_digest"));
        // One missing symbol sets the error, so an empty error means that all three pointers can
        // be called.
        if (!nettle.init || !nettle.update || !nettle.digest)
            nettle.error = "cannot find SHA-256 in " TAVLO_NETTLE_SONAME;
    });
    return nettle;
}

const NettleSha256& LoadedNettle() {
    const NettleSha256& nettle = Nettle();
    if (!nettle.error.empty()) throw Sha256Unavailable(nettle.error);
    return nettle;
}

}  // namespace

struct Sha256::State {
    sha256_ctx context;
};

bool Sha256::Available(std::string& why) {
    why = Nettle().error;
    return why.empty();
}

Sha256::Sha256() : m_state(std::make_unique<State>()) { LoadedNettle().init(&m_state->context); }

Sha256::~Sha256() = default;

void Sha256::Update(const void* bytes, size_t size) {
    // Nettle takes the length before the data, the reverse of this method's order.
    LoadedNettle().update(&m_state->context, size, static_cast<const uint8_t*>(bytes));
}

std::string Sha256Hex(std::string_view bytes) {
    Sha256 hash;
    hash.Update(bytes.data(), bytes.size());
    return hash.HexDigest();
}

std::string Sha256::HexDigest() {
    uint8_t digest[SHA256_DIGEST_SIZE];
    LoadedNettle().digest(&m_state->context, sizeof digest, digest);  // also starts over
    return HexBytes(std::string(reinterpret_cast<const char*>(digest), sizeof digest));
}
