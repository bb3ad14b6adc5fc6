/*
 * Wraps Nettle's SHA-256 context, which Update feeds and HexDigest turns into text.
 */
#include "Sha256.h"

#include <nettle/sha2.h>

struct Sha256::State {
    sha256_ctx context;
};

Sha256::Sha256() : m_state(std::make_unique<State>()) { sha256_init(&m_state->context); }

// Defined here, where State is complete, because the unique_ptr must be able to delete it.
Sha256::~Sha256() = default;

void Sha256::Update(const void* bytes, size_t size) {
    sha256_update(&m_state->context, size, static_cast<const uint8_t*>(bytes));
}

std::string Sha256Hex(std::string_view bytes) {
    Sha256 hash;
    hash.Update(bytes.data(), bytes.size());
    return hash.HexDigest();
}

std::string Sha256::HexDigest() {
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&m_state->context, sizeof digest, digest);  // also starts over
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * sizeof digest);
    for (uint8_t byte : digest) {
        // The high four bits come first: 0xA7 gives "a7".
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    return hex;
}
