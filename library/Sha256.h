// SHA-256 digests (Nettle's, loaded on first use), written as 64 lower-case hex digits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

// Nettle could not be loaded; the message says why.
class Sha256Unavailable : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class Sha256 {
  public:
    // Loads Nettle when it is not loaded yet; false, with the reason, when it cannot be.
    static bool Available(std::string& why);

    // Throws Sha256Unavailable when Nettle cannot be loaded.
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Update(const void* bytes, size_t size);
    // The digest of everything given so far; the object starts over afterwards.
    std::string HexDigest();

  private:
    struct State;
    std::unique_ptr<State> m_state;
};

std::string Sha256Hex(std::string_view bytes);
