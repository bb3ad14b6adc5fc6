// A file written under a temporary name beside its target and renamed into place only when
// whole, so that an error or Ctrl-C leaves no partial file: until Commit() the temporary file
// goes when the object does.
#pragma once

#include <filesystem>
#include <string>

class PendingFile {
  public:
    // Creates the temporary file (".NAME.musicshow-XXXXXX" in the target's directory); throws
    // std::runtime_error naming the directory when it cannot.
    explicit PendingFile(const std::filesystem::path& target);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    const std::filesystem::path& TempPath() const { return m_temp; }
    const std::filesystem::path& Target() const { return m_target; }
    // Writes `text` whole to the temporary file; empty on success, else why not.
    std::string Write(const std::string& text);
    // Renames it onto the target; empty on success, else why not.
    std::string Commit();

  private:
    std::filesystem::path m_target;
    std::filesystem::path m_temp;
    bool m_committed = false;
};
