// Why a file or a block of samples cannot be decoded at all; the message names the reason,
// not the file.
#pragma once

#include <stdexcept>
#include <string>

class DecodeError : public std::runtime_error {
  public:
    explicit DecodeError(const std::string& what, int systemError = 0)
        : std::runtime_error(what), m_systemError(systemError) {}
    // The errno value when the file system refused the file (missing, a directory,
    // unreadable); 0 for everything else.
    int SystemError() const { return m_systemError; }

  private:
    int m_systemError;
};
