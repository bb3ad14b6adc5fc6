// SHA-256 digests (Nettle's), written as 64 lower-case hex digits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class Sha256 {
  public:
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
